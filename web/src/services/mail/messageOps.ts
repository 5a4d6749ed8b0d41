import { ownUserState } from '@/protocol/userState'
// Changing messages on the server: marks and flags, junk, redirect, bulk move, copy and delete,
// Message-ID mapping, expunge and folder status.
import { getFolderInfo, openFolder } from './folderHandles'
import { junkPath, trashPath } from './mailPrefs'
import { beginBulkOperation, endBulkOperation } from './sync/bulkGate'
import { isKind, messageOf } from '@/bridge/failure'
import { field, listBody, request } from './wire'

export const BULK_PAGE = 101

const uidBody = (uids: readonly string[]) => listBody('UID', uids)

async function mark(path: string, uids: string[], attrs: Record<string, string>): Promise<void> {
  const folder = await openFolder(path)
  await request('messageMark', { folder, ...attrs, requestBody: uidBody(uids) })
}

export const markAsRead = (path: string, uids: string[]) => mark(path, uids, { flags: 'Read' })
export const markAsUnread = (path: string, uids: string[]) => mark(path, uids, { flags: 'Unread' })
export const toggleFlag = (path: string, uids: string[], on: boolean) =>
  mark(path, uids, { flags: on ? 'Flagged' : '-Flagged' })

export async function markAsJunk(path: string, uids: string[], on: boolean): Promise<void> {
  await mark(path, uids, { flags: on ? 'Junk' : '-Junk' })
  const last = path.split('/').pop() ?? path
  if (on && last.toLowerCase() !== 'junk') await moveEmails(path, junkPath(), uids)
}

/** Adds or removes one label flag; true, or false with a logged error. */
export async function toggleMessageLabel(
  path: string,
  uid: string,
  flag: string,
  remove: boolean,
): Promise<boolean> {
  try {
    await mark(path, [uid], remove ? { flags: flag, mode: 'delete' } : { flags: flag })
    return true
  } catch (err) {
    console.error('[Mail] toggleMessageLabel failed:', messageOf(err, ''))
    return false
  }
}

export async function setMessageFlagged(path: string, uid: string, on: boolean): Promise<boolean> {
  try {
    await mark(path, [uid], on ? { flags: 'Flagged' } : { flags: 'Flagged', mode: 'delete' })
    return true
  } catch (err) {
    console.error('[Mail] setMessageFlagged failed:', messageOf(err, ''))
    return false
  }
}

export async function messageRedirect(path: string, uid: string, addresses: string[]) {
  const folder = await openFolder(path)
  await request('messageRedirect', { folder, UID: uid, requestBody: listBody('To', addresses) })
}

export type PageComplete = (oldUids: string[], newUids: string[]) => unknown

/** UIDs sorted as numbers. */
export const sortUids = (uids: readonly string[]): string[] =>
  [...uids].sort((a, b) => Number(a) - Number(b))

async function bulk(
  operation: 'messageMove' | 'messageCopy' | 'messageRemove',
  path: string,
  uids: string[],
  extra: Record<string, string>,
  onPageComplete?: PageComplete,
): Promise<void> {
  // Open before the gate closes: a folderOpen inside the gate would wait for the gate itself.
  const folder = await openFolder(path)
  if (extra.targetMailbox) await openFolder(extra.targetMailbox)
  const sorted = sortUids(uids)
  beginBulkOperation()
  try {
    for (let start = 0; start < sorted.length; start += BULK_PAGE) {
      const page = sorted.slice(start, start + BULK_PAGE)
      const answer = await request(operation, { folder, ...extra, requestBody: uidBody(page) })
      const added = answer
        .filter((e) => e._tagName === 'messageAdded')
        .map((e) => field(e, 'UID') ?? field(e, 'uid') ?? '')
        .filter((u) => u !== '')
        .slice(0, page.length)
      if (onPageComplete && added.length > 0) {
        try {
          await onPageComplete(page, added)
        } catch (err) {
          console.error('[Mail] onPageComplete failed:', err)
        }
      }
    }
  } finally {
    endBulkOperation()
  }
}

export const moveEmails = (path: string, target: string, uids: string[], onPage?: PageComplete) =>
  bulk('messageMove', path, uids, { report: 'uid', targetMailbox: target }, onPage)

export const copyEmails = (path: string, target: string, uids: string[], onPage?: PageComplete) =>
  bulk('messageCopy', path, uids, { report: 'uid', targetMailbox: target }, onPage)

/** Removes the messages in the trash, else moves them there. */
export function deleteEmails(path: string, uids: string[]): Promise<void> {
  const trash = trashPath()
  if (path === trash) return bulk('messageRemove', path, uids, {})
  return bulk('messageMove', path, uids, { report: 'uid', targetMailbox: trash })
}

let mapUnsupported = false

/** Message id → UID in a folder; empty once the server does not know the request. */
export async function mapMessageIdsToUids(
  path: string,
  messageIds: string[],
): Promise<Map<string, string>> {
  const out = new Map<string, string>()
  if (mapUnsupported || messageIds.length === 0) return out
  const folder = await openFolder(path)
  try {
    const answer = await request('mapMessageIdsToUids', {
      folder,
      requestBody: listBody('messageId', messageIds),
    })
    for (const holder of answer.filter((e) => e._tagName === 'mappedMessages')) {
      for (const m of holder._children ?? []) {
        const id = field(m, 'messageId')
        const uid = field(m, 'UID') ?? field(m, 'uid')
        if (id && uid) out.set(id, uid)
      }
    }
  } catch (err) {
    if (isKind(err, 'unknownCommand')) {
      mapUnsupported = true
      return out
    }
    throw err
  }
  return out
}

export async function folderExpunge(path: string): Promise<number> {
  const folder = await openFolder(path)
  const answer = await request('folderExpunge', { folder })
  const node = answer.find((e) => e._tagName === 'folderExpunge') ?? answer[0]
  return Number(field(node, 'expunged') ?? field(node, 'count') ?? 0) || 0
}

export async function folderSync(
  path: string,
): Promise<{ exists: number; unseen: number; recent: number }> {
  const folder = getFolderInfo(path)?.handle ?? (await openFolder(path))
  const answer = await request('folderSync', { folder })
  const node = answer.find((e) => e._tagName === 'folderSync' || e._tagName === 'folderReport')
  return {
    exists: Number(field(node, 'exists') ?? 0) || 0,
    unseen: Number(field(node, 'unseen') ?? 0) || 0,
    recent: Number(field(node, 'recent') ?? 0) || 0,
  }
}

ownUserState('mailMapSupport', {
  drop: () => {
    mapUnsupported = false
  },
  isEmpty: () => !mapUnsupported,
})
