// Folder handles: the server serves a mailbox through a handle the page opens once and reuses.
import { ownUserState } from '@/protocol/userState'
import { getMailboxesSortMap, prefText } from '@/services/prefs/serverPrefs'
import { isKind, messageOf } from '@/bridge/failure'
import { client, field, listBody, request, sleep } from './wire'

export interface OpenFolder {
  handle: string
  mailbox: string
  uidValidity: number
  messageCount: number
  syncID?: string
}

const SUMMARY_FIELDS = [
  'FLAGS',
  'E-From',
  'E-To',
  'E-Cc',
  'E-Bcc',
  'Subject',
  'INTERNALDATE',
  'SIZE',
  'X-Color',
  'Content-Type',
  'Message-ID',
]

const open = new Map<string, OpenFolder>()
const opening = new Map<string, Promise<OpenFolder>>()

export interface MailboxSortChoice {
  field: string
  order: 'asc' | 'desc'
}

/** The stored sort of a mailbox, else `SortCol` (default INTERNALDATE) and `DescSort`. */
export function getMailboxSort(path: string): MailboxSortChoice {
  const stored = getMailboxesSortMap()[path]
  if (stored) return { field: stored.field, order: stored.order === 'asc' ? 'asc' : 'desc' }
  return {
    field: prefText('SortCol') || 'INTERNALDATE',
    order: prefText('DescSort').toUpperCase() === 'NO' ? 'asc' : 'desc',
  }
}

async function sendOpen(path: string, handle: string) {
  const sort = getMailboxSort(path)
  return request('folderOpen', {
    mailbox: path,
    folder: handle,
    sortField: sort.field,
    sortOrder: sort.order,
    requestBody: listBody('field', SUMMARY_FIELDS),
  })
}

async function doOpen(path: string): Promise<OpenFolder> {
  const handle = client().createFolderHandle(path)
  let answer
  try {
    answer = await sendOpen(path, handle)
  } catch (err) {
    if (!isKind(err, 'alreadyOpen')) throw err
    // a close that fails leaves the open below to say whether the handle is usable
    await request('folderClose', { folder: handle }).catch(() => undefined)
    await sleep(50)
    answer = await sendOpen(path, handle)
  }
  const init = answer.find((e) => e._tagName === 'folderReport' && e.mode === 'init')
  const messages = Number(field(init, 'messages') ?? 0) || 0
  const unseenText = field(init, 'unseen')
  const record: OpenFolder = {
    handle,
    mailbox: path,
    uidValidity: Number(field(init, 'UIDValidity') ?? 0) || 0,
    messageCount: messages,
  }
  const syncID = field(init, 'syncID')
  if (syncID) record.syncID = syncID
  open.set(path, record)
  if (messages > 0 || unseenText !== undefined) {
    window.dispatchEvent(
      new CustomEvent('zelvo:folder-report', {
        detail: { folder: path, messageCount: messages, unseenCount: Number(unseenText ?? 0) || 0 },
      }),
    )
  }
  return record
}

/** The open-folder record of a path, opening the folder once; concurrent callers share it. */
export function openFolderWithMeta(path: string): Promise<OpenFolder> {
  const known = open.get(path)
  if (known) return Promise.resolve(known)
  let running = opening.get(path)
  if (!running) {
    running = doOpen(path).finally(() => opening.delete(path))
    opening.set(path, running)
  }
  return running
}

export async function openFolder(path: string): Promise<string> {
  return (await openFolderWithMeta(path)).handle
}

export const getFolderInfo = (path: string): OpenFolder | undefined => open.get(path)

export function getFolderInfoSnapshot(): { folder: string; messageCount: number }[] {
  return [...open.values()]
    .filter((r) => r.messageCount > 0)
    .map((r) => ({ folder: r.mailbox, messageCount: r.messageCount }))
}

export function getOpenFolders(): Record<string, { handle: string; mailbox: string }> {
  const out: Record<string, { handle: string; mailbox: string }> = {}
  for (const [path, r] of open) out[path] = { handle: r.handle, mailbox: r.mailbox }
  return out
}

/** The path whose open handle is this one. */
export function pathOfHandle(handle: string): string | undefined {
  for (const [path, r] of open) if (r.handle === handle) return path
  return undefined
}

export async function closeFolder(path: string): Promise<void> {
  const record = open.get(path)
  open.delete(path)
  const handle = record?.handle ?? client().createFolderHandle(path)
  await request('folderClose', { folder: handle })
}

export async function closeAllFolders(): Promise<void> {
  const paths = [...open.keys()]
  for (const path of paths) {
    await closeFolder(path).catch((err: unknown) =>
      console.warn('[Mail] closeFolder failed:', path, messageOf(err, '')),
    )
  }
  open.clear()
}

export async function closeStaleSessionHandles(paths: string[]): Promise<void> {
  for (const path of paths) {
    await request('folderClose', { folder: client().createFolderHandle(path) }).catch(
      () => undefined,
    )
  }
}

/** Forgets every record without telling the server. */
export function clearFolderCache(): void {
  open.clear()
  opening.clear()
}

ownUserState('mail', {
  drop: clearFolderCache,
  isEmpty: () => open.size === 0 && opening.size === 0,
})
