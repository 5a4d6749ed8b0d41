// The notes requests of the groupware server: notebooks' folder handles, notes and their pages.
import { isKind, messageOf } from '@/bridge/failure'
import { getVEXMOClient, type ElementObject, type RequestAttributes } from '@/protocol/client'
import { parseFormatPage, type RenderedNote } from './formatPage'
import type { Note } from './types'

export const NOTES_CLASS = 'IPF.StickyNote'
export const MAX_NOTES = 1000
const FIELDS = ['Subject', 'Content-Type', 'INTERNALDATE', 'SIZE']

const send = async (operation: string, attributes: RequestAttributes) =>
  (await getVEXMOClient().request(operation, attributes)).data

const handles = new Map<string, string>()

async function openHandle(mailbox: string): Promise<string> {
  const client = getVEXMOClient()
  const folder = client.createFolderHandle(mailbox)
  const open = () =>
    send('folderOpen', {
      mailbox,
      folder,
      mailboxClass: NOTES_CLASS,
      sortField: 'INTERNALDATE',
      sortOrder: 'desc',
      requestBody: client.formRequestBody({
        xmlList: FIELDS.map((node) => ({ node: 'field', body: { text: node } })),
      }),
    })
  try {
    await open()
  } catch (err) {
    console.warn(`[Notes] Opening ${mailbox} failed, trying again:`, messageOf(err, ''))
    await send('folderClose', { folder }).catch(() => undefined) // the open right after tells
    await open()
  }
  handles.set(mailbox, folder)
  return folder
}

/** The notebook's folder handle, opened on first use and kept. */
export async function notebookHandle(mailbox: string): Promise<string> {
  return handles.get(mailbox) ?? openHandle(mailbox)
}

/** Closes a notebook's handle on the server and forgets it. */
export async function closeNotebook(mailbox: string): Promise<void> {
  const folder = handles.get(mailbox)
  handles.delete(mailbox)
  if (!folder) return
  await send('folderClose', { folder }).catch((err: unknown) => {
    if (!isKind(err, 'folderNotOpened')) throw err
  })
}

/** Sign-out: the handles are forgotten (the session they belonged to is gone). */
export function forgetNotebookHandles(): void {
  handles.clear()
}

const two = (n: string | undefined) => Number(n ?? 0)

/** An `INTERNALDATE` ("20261218T101500" or "20261218101500" and the like) as local time. */
export function noteDate(text: string): Date | null {
  const m = /^(\d{4})(\d{2})(\d{2})T?(\d{2})(\d{2})(\d{2})/.exec(text.trim())
  if (!m) return null
  return new Date(two(m[1]), two(m[2]) - 1, two(m[3]), two(m[4]), two(m[5]), two(m[6]))
}

function fieldOf(e: ElementObject, name: string): ElementObject | string | undefined {
  const v = e[name]
  if (typeof v === 'string') return v
  return e._children?.find((c) => c._tagName === name)
}

const textOf = (v: ElementObject | string | undefined): string =>
  typeof v === 'string' ? v : (v?._text ?? '')

function noteOf(report: ElementObject, mailbox: string): Note {
  const date = fieldOf(report, 'INTERNALDATE')
  const local = typeof date === 'object' && typeof date.localTime === 'string' ? date.localTime : ''
  return {
    uid: String(report.UID),
    title: textOf(fieldOf(report, 'Subject')) || 'Untitled',
    preview: '',
    body: '',
    htmlBody: '',
    date: noteDate(local || textOf(date))?.toISOString() ?? '',
    size: Number(textOf(fieldOf(report, 'SIZE'))) || 0,
    mailbox,
  }
}

/** The newest thousand notes of a notebook, without their text. */
export async function browseNotes(mailbox: string): Promise<Note[]> {
  const folder = await notebookHandle(mailbox)
  const answer = await send('folderBrowse', {
    folder,
    requestBody: getVEXMOClient().formRequestBody({
      xml: { node: 'index', atts: { from: '0', till: String(MAX_NOTES - 1) } },
    }),
  })
  return answer
    .filter((e) => e._tagName === 'folderReport' && typeof e.UID === 'string')
    .map((e) => noteOf(e, mailbox))
}

/** A note's title and text as the server renders them. */
export async function readRenderedNote(mailbox: string, uid: string): Promise<RenderedNote> {
  const client = getVEXMOClient()
  const folder = await notebookHandle(mailbox)
  const path = `/Session/${client.getSessionId()}/FORMAT/zelvo/${encodeURIComponent(folder)}/${uid}`
  const response = await client.transport.send({ method: 'GET', path })
  if (response.status < 200 || response.status > 299) {
    throw new Error(`HTTP ${response.status}`)
  }
  return parseFormatPage(response.text)
}

/** Writes a note (replacing `replacesUID` when given); answers its new UID, '' when the server
 * named none. */
export async function writeNote(
  mailbox: string,
  title: string,
  body: string,
  replacesUID?: string,
): Promise<string> {
  const client = getVEXMOClient()
  const folder = await notebookHandle(mailbox)
  const esc = client.escapeXml
  const email =
    `<EMail charset="utf-8"><Subject>${esc(title)}</Subject><X-Mailer>Zelvo</X-Mailer>` +
    `<MIME-Version>1.0</MIME-Version>` +
    `<MIME type="text" subtype="plain" charset="utf-8">${esc(body)}</MIME></EMail>`
  const answer = await send('messageAppend', {
    folder,
    flags: 'Seen',
    report: 'uid',
    replacesUID,
    body: email,
  })
  const added = answer.find((e) => e._tagName === 'messageAdded' || e._tagName === 'messageAppend')
  return added ? textOf(fieldOf(added, 'UID')) : ''
}

export async function removeNote(mailbox: string, uid: string): Promise<void> {
  const folder = await notebookHandle(mailbox)
  await send('messageRemove', { folder, body: `<UID>${getVEXMOClient().escapeXml(uid)}</UID>` })
}
