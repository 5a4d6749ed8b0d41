// Appending an IMAP message to a server folder through the server protocol: its parts read from
// IMAP, its attachments uploaded, the message described as an EMail tree.
import * as imap from '@/bridge/imap'
import type { ImapAddress } from '@/bridge/imapTypes'
import { base64Bytes, uploadBlob } from '@/services/compose/upload'
import { x, xmlText, type XNode } from '@/services/compose/xmlTree'
import { openFolder } from '@/services/mail/folderHandles'
import { field, request } from '@/services/mail/wire'
import { appendFlags } from './appendFlags'

const UNWANTED = /[\x00-\x08\x0B\x0C\x0E-\x1F\uFFFE\uFFFF]/g
const MAX_LINE = 900
const LOOK_BACK = 200
const BREAK_CHARS = new Set([' ', '\t', '>', ';', ',', '&'])

export const cleanText = (text: string): string => text.replace(UNWANTED, '')

/** Lines over 900 characters split after the last space, tab, ">", ";", "," or "&" within the
 * 200 characters before 900, else at 900. */
export function splitLines(text: string): string {
  const out: string[] = []
  for (const whole of text.split('\n')) {
    let line = whole
    while (line.length > MAX_LINE) {
      let at = MAX_LINE
      for (let i = MAX_LINE - 1; i >= MAX_LINE - LOOK_BACK; i--) {
        if (BREAK_CHARS.has(line[i]!)) {
          at = i + 1
          break
        }
      }
      out.push(line.slice(0, at))
      line = line.slice(at)
    }
    out.push(line)
  }
  return out.join('\n')
}

const two = (n: number) => String(n).padStart(2, '0')

/** "20260105T093000Z", or the text itself when it is no date. */
export function compactUtc(text: string): string {
  const d = new Date(text)
  if (Number.isNaN(d.getTime())) return text
  return (
    `${d.getUTCFullYear()}${two(d.getUTCMonth() + 1)}${two(d.getUTCDate())}T` +
    `${two(d.getUTCHours())}${two(d.getUTCMinutes())}${two(d.getUTCSeconds())}Z`
  )
}

const person = (tag: string, a: ImapAddress): XNode =>
  x(tag, { realName: a.name || undefined }, a.email)

const textPart = (subtype: string, body: string): XNode =>
  x('MIME', { type: 'text', subtype, charset: 'utf-8' }, splitLines(cleanText(body)))

interface Upload {
  uploadId: string
  name: string
  type: string
  subtype: string
}

export async function appendImapMessageToZqkViaVexmo(
  accountId: string,
  mailbox: string,
  uid: string,
  targetFolder: string,
): Promise<string> {
  const message = await imap.getMessage(accountId, mailbox, uid)
  if (!message.flags.includes('Seen')) {
    // reading the message marked it read on the IMAP server
    await imap
      .setFlags(
        accountId,
        mailbox,
        uid,
        message.flags.filter((f) => f !== 'Seen'),
      )
      .catch((err: unknown) => console.warn('[Move] flag restore failed:', err))
  }
  const uploads: Upload[] = []
  for (const a of message.attachments) {
    const part = await imap.getAttachmentBase64(accountId, mailbox, uid, a.id)
    const [type, subtype] = (a.content_type || '').split('/')
    const name = a.filename || 'attachment'
    const uploadId = await uploadBlob(
      new Blob([base64Bytes(part.data_base64) as BlobPart], { type: a.content_type }),
      name,
    )
    uploads.push({
      uploadId,
      name,
      type: type || 'application',
      subtype: subtype || 'octet-stream',
    })
  }
  const headers: XNode[] = [x('X-Mailer', {}, 'Zelvo cross-system mover')]
  const sender = message.from[0]
  if (sender) headers.push(person('From', sender))
  for (const a of message.to) headers.push(person('To', a))
  for (const a of message.cc) headers.push(person('Cc', a))
  for (const a of message.bcc ?? []) headers.push(person('Bcc', a))
  headers.push(
    x('Subject', {}, cleanText(message.subject ?? '')),
    x('Date', {}, compactUtc(message.date)),
    x('MIME-Version', {}, '1.0'),
  )
  const plain = message.text_body ? textPart('plain', message.text_body) : null
  const html = message.html_body ? textPart('html', message.html_body) : null
  const body =
    plain && html
      ? x('MIME', { type: 'multipart', subtype: 'alternative' }, [plain, html])
      : (html ?? plain ?? textPart('plain', ''))
  const structure =
    uploads.length > 0
      ? x('MIME', { type: 'multipart', subtype: 'mixed' }, [
          body,
          ...uploads.map((u) =>
            x('MIME', {
              uploadID: u.uploadId,
              type: u.type,
              subtype: u.subtype,
              disposition: 'attachment',
              'disposition-filename': u.name,
            }),
          ),
        ])
      : body
  const folder = await openFolder(targetFolder)
  const answer = await request('messageAppend', {
    folder,
    report: 'uid',
    flags: appendFlags(message.flags, false).join(','),
    body: xmlText(x('EMail', { charset: 'utf-8' }, [...headers, structure])),
  })
  const node = answer.find((e) => e._tagName === 'messageAdded' || e._tagName === 'messageAppend')
  const newUid = field(node, 'UID') ?? field(node, 'uid')
  if (!newUid) throw new Error('messageAppend returned no UID')
  return newUid
}
