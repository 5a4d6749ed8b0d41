// Live changes of the shown folder, applied in one batch: removals, additions (a moved message
// replaces the row of its old UID in place), then flag changes.
import {
  CONTENT_FIELDS,
  flagState,
  type MailContent,
  type MailMessage,
} from '@/services/mail/types'

export type LiveUpdate =
  | { mode: 'added'; uid: string; email: MailMessage }
  | { mode: 'removed'; uid: string }
  | { mode: 'updated'; uid: string; flags: string[] }
  | { mode: 'counter'; messageCount?: number; unseenCount?: number }
  | { mode: 'reset'; rows: MailMessage[] }

export interface PendingSwap {
  oldUid: string
  fromFolder: string
  body?: MailContent
}

export interface BatchResult {
  list: MailMessage[]
  added: number
  removed: number
  changed: number
  /** Content taken from swaps, to be cached under the new UID. */
  contentWrites: { uid: string; content: MailContent }[]
}

const sameSet = (a: string[], b: string[]): boolean =>
  a.length === b.length && a.every((f) => b.includes(f))

function takeBody(message: MailMessage, body: MailContent): MailMessage {
  const out: MailMessage = { ...message }
  const target = out as unknown as Record<string, unknown>
  const source = body as Record<string, unknown>
  for (const key of CONTENT_FIELDS) {
    if (target[key] === undefined && source[key] !== undefined) target[key] = source[key]
  }
  if ((!out.attachments || out.attachments.length === 0) && body.attachments) {
    out.attachments = body.attachments
  }
  return out
}

/** Applies a folder's queued updates, in arrival order, to its list; `swaps` (new UID → swap) is
 * consumed as used. */
export function applyBatch(
  start: MailMessage[],
  updates: LiveUpdate[],
  swaps: Map<string, PendingSwap>,
): BatchResult {
  let list = start
  const removed = new Set<string>()
  const additions: MailMessage[] = []
  const addedUids = new Set<string>()
  const flagChanges = new Map<string, string[]>()
  for (const u of updates) {
    if (u.mode === 'reset') {
      list = [...u.rows]
      removed.clear()
      additions.length = 0
      addedUids.clear()
      flagChanges.clear()
    } else if (u.mode === 'removed') {
      if (!swaps.has(u.uid)) removed.add(u.uid)
    } else if (u.mode === 'added') {
      if (!addedUids.has(u.uid)) {
        addedUids.add(u.uid)
        additions.push(u.email)
      }
    } else if (u.mode === 'updated') {
      flagChanges.set(u.uid, u.flags)
    }
  }
  const result: BatchResult = { list, added: 0, removed: 0, changed: 0, contentWrites: [] }
  // Moved messages first, while the rows of their old UIDs still stand where they were.
  const rest: MailMessage[] = []
  for (const raw of additions) {
    const swap = swaps.get(raw.uid)
    if (!swap) {
      rest.push(raw)
      continue
    }
    let message = raw
    if (swap.body) {
      message = takeBody(message, swap.body)
      result.contentWrites.push({ uid: message.uid, content: swap.body })
    }
    swaps.delete(message.uid)
    const at = list.findIndex((m) => m.uid === swap.oldUid)
    if (at >= 0) {
      list = [...list.slice(0, at), message, ...list.slice(at + 1)]
      removed.delete(message.uid)
      result.added += 1
    } else rest.push(message)
  }
  if (removed.size > 0) {
    const before = list.length
    list = list.filter((m) => !removed.has(m.uid))
    result.removed = before - list.length
  }
  const listed = new Set(list.map((m) => m.uid))
  const front = rest.filter((m) => !listed.has(m.uid))
  if (front.length > 0) {
    list = [...front, ...list]
    result.added += front.length
  }
  if (flagChanges.size > 0) {
    list = list.map((m) => {
      const flags = flagChanges.get(m.uid)
      if (!flags || sameSet(flags, m.flags)) return m
      result.changed += 1
      const state = flagState(flags)
      return { ...m, flags: [...flags], read: state.read, flagged: state.flagged }
    })
  }
  result.list = list
  return result
}
