// The mail-sync rows: per-message search keywords that the notification hub delivers, kept in
// IndexedDB "zelvo-mail-sync" and replayed into the engine's index.
import { ref } from 'vue'
import { cacheGetEmails, isEngineReady } from '@/engine/facade'
import { enrichSearchContent, onEmailsCached } from '../cache/mailCache'

const DB = 'zelvo-mail-sync'
const STORE = 'rows'

export interface MailSyncRow {
  key: string
  mailbox: string
  uid: number
  date?: unknown
  subject?: string
  sender?: string
  recipient?: string
  cc?: string
  body_keywords?: string
  attachment_names?: string
  attachment_content_keywords?: string
  flags?: string
  size?: number
  attachments?: { extension?: string }[]
  pending_enrichment: boolean
}

let db: Promise<IDBDatabase> | null = null

function open(): Promise<IDBDatabase> {
  db ??= new Promise((resolve, reject) => {
    const req = indexedDB.open(DB, 1)
    req.onupgradeneeded = () => {
      if (!req.result.objectStoreNames.contains(STORE)) {
        req.result.createObjectStore(STORE, { keyPath: 'key' })
      }
    }
    req.onsuccess = () => resolve(req.result)
    req.onerror = () => {
      db = null
      reject(req.error ?? new Error('mail-sync database did not open'))
    }
  })
  return db
}

async function withStore<T>(
  mode: IDBTransactionMode,
  work: (store: IDBObjectStore) => T | Promise<T>,
): Promise<T> {
  const tx = (await open()).transaction(STORE, mode)
  const result = await work(tx.objectStore(STORE))
  await new Promise<void>((resolve, reject) => {
    tx.oncomplete = () => resolve()
    tx.onerror = () => reject(tx.error ?? new Error('mail-sync transaction failed'))
    tx.onabort = () => reject(tx.error ?? new Error('mail-sync transaction aborted'))
  })
  return result
}

const get = <T>(req: IDBRequest<T>): Promise<T> =>
  new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result)
    req.onerror = () => reject(req.error ?? new Error('mail-sync request failed'))
  })

const keyOf = (mailbox: string, uid: number | string) => `${mailbox}/${uid}`

async function allRows(): Promise<MailSyncRow[]> {
  return withStore('readonly', (s) => get(s.getAll() as IDBRequest<MailSyncRow[]>))
}

// Rows under a running move transfer: protected from deletion.
const moving = new Set<string>()

export async function markPending(rows: Omit<MailSyncRow, 'key' | 'pending_enrichment'>[]) {
  await withStore('readwrite', async (s) => {
    for (const row of rows) {
      const key = keyOf(row.mailbox, row.uid)
      const existing = await get(s.get(key) as IDBRequest<MailSyncRow | undefined>)
      if (existing && !existing.pending_enrichment) continue
      s.put({ ...row, key, pending_enrichment: true })
    }
  })
}

export async function putEnriched(rows: Omit<MailSyncRow, 'key' | 'pending_enrichment'>[]) {
  await withStore('readwrite', (s) => {
    for (const row of rows) {
      s.put({
        ...row,
        uid: Number(row.uid),
        key: keyOf(row.mailbox, row.uid),
        pending_enrichment: false,
      })
    }
  })
}

export async function deleteUids(mailbox: string, uids: (number | string)[]): Promise<void> {
  const keys = uids.map((u) => keyOf(mailbox, u)).filter((k) => !moving.has(k))
  if (keys.length === 0) return
  await withStore('readwrite', (s) => keys.forEach((k) => s.delete(k)))
}

export function beginMoveTransfer(mailbox: string, uids: (number | string)[]): void {
  for (const u of uids) moving.add(keyOf(mailbox, u))
}

export function finishMoveTransfer(mailbox: string, uids: (number | string)[]): void {
  for (const u of uids) moving.delete(keyOf(mailbox, u))
}

export interface RowTransfer {
  fromMailbox: string
  fromUid: number | string
  toMailbox: string
  toUid: number | string
}

/** Re-keys moved rows to their new mailbox and UID in one transaction; answers how many sources
 * were missing. */
export async function transferRows(moves: RowTransfer[]): Promise<number> {
  let missing = 0
  await withStore('readwrite', async (s) => {
    for (const m of moves) {
      const row = await get(
        s.get(keyOf(m.fromMailbox, m.fromUid)) as IDBRequest<MailSyncRow | undefined>,
      )
      if (!row) {
        missing += 1
        continue
      }
      s.delete(row.key)
      s.put({
        ...row,
        mailbox: m.toMailbox,
        uid: Number(m.toUid),
        key: keyOf(m.toMailbox, m.toUid),
      })
    }
  })
  const targets = await withStore('readonly', (s) =>
    Promise.all(
      moves.map((m) =>
        get(s.get(keyOf(m.toMailbox, m.toUid)) as IDBRequest<MailSyncRow | undefined>),
      ),
    ),
  )
  for (const m of moves) moving.delete(keyOf(m.fromMailbox, m.fromUid))
  queueEnrichment(targets.filter((r): r is MailSyncRow => r !== undefined))
  return missing
}

export async function getKnownUIDs(mailbox: string): Promise<number[]> {
  try {
    return (await allRows())
      .filter((r) => r.mailbox === mailbox && !r.pending_enrichment)
      .map((r) => r.uid)
  } catch (err) {
    console.warn('[MailSync] known UIDs unreadable:', mailbox, err)
    return []
  }
}

export async function getMailSyncRowCountsByFolder(): Promise<Record<string, number>> {
  const out: Record<string, number> = {}
  for (const r of await allRows()) out[r.mailbox] = (out[r.mailbox] ?? 0) + 1
  return out
}

// The enrichment queue

export const enrichBusy = ref(false)
const queue: MailSyncRow[] = []
let draining = false

function jobOf(row: MailSyncRow) {
  const attachments = [row.attachment_names, row.attachment_content_keywords]
    .filter((t) => t && t.trim())
    .join(' ')
  const exts = [
    ...new Set(
      (row.attachments ?? []).map((a) => (a.extension ?? '').trim().toLowerCase()).filter(Boolean),
    ),
  ]
  return {
    mailbox: row.mailbox,
    uid: String(row.uid),
    body: row.body_keywords ?? '',
    attachments,
    exts,
  }
}

const idle = (fn: () => void): void => {
  if (typeof requestIdleCallback === 'function') requestIdleCallback(fn, { timeout: 5000 })
  else setTimeout(fn, 50)
}

function drainSlice(): void {
  const slice = queue.splice(0, 10)
  let applied = 0
  if (isEngineReady()) {
    for (const row of slice) {
      const job = jobOf(row)
      if (enrichSearchContent(job.mailbox, job.uid, job.body, job.attachments, job.exts))
        applied += 1
    }
  }
  if (slice.length)
    console.debug(`[MailSync] enrichment applied=${applied} buffered=${slice.length - applied}`)
  if (queue.length > 0) idle(drainSlice)
  else {
    draining = false
    enrichBusy.value = false
  }
}

export function queueEnrichment(rows: MailSyncRow[]): void {
  if (rows.length === 0) return
  queue.push(...rows)
  enrichBusy.value = true
  if (!draining) {
    draining = true
    idle(drainSlice)
  }
}

/** Queues the stored search rows of messages the cache just took: a row that came from the hub
 * before its message was cached (or before the message was cached again) is applied now. */
async function requeueStored(mailbox: string, uids: string[]): Promise<void> {
  const rows = await withStore('readonly', (s) =>
    Promise.all(
      uids.map((u) => get(s.get(keyOf(mailbox, u)) as IDBRequest<MailSyncRow | undefined>)),
    ),
  )
  queueEnrichment(
    rows.filter(
      (r): r is MailSyncRow =>
        r !== undefined &&
        !r.pending_enrichment &&
        Boolean(r.body_keywords || r.attachment_content_keywords),
    ),
  )
}

onEmailsCached((mailbox, uids) => {
  if (typeof indexedDB === 'undefined') return
  requeueStored(mailbox, uids).catch((err: unknown) =>
    console.warn('[MailSync] search rows of cached messages not applied:', err),
  )
})

/** Queues every enriched row whose message the engine has not body-indexed. */
export async function replayEnrichmentToWasm(): Promise<number> {
  const indexed = new Map<string, Set<string>>()
  const rows = (await allRows()).filter(
    (r) => !r.pending_enrichment && (r.body_keywords || r.attachment_content_keywords),
  )
  const todo = rows.filter((r) => {
    let set = indexed.get(r.mailbox)
    if (!set) {
      set = new Set(
        cacheGetEmails(r.mailbox)
          .filter((e) => e.bodyIndexed)
          .map((e) => e.uid),
      )
      indexed.set(r.mailbox, set)
    }
    return !set.has(String(r.uid))
  })
  queueEnrichment(todo)
  return todo.length
}

/** Deletes rows whose UID the engine cache no longer lists. */
export async function runStaleSweep(): Promise<{
  scanned: number
  pruned: number
  folders: number
}> {
  const rows = await allRows()
  const byMailbox = new Map<string, MailSyncRow[]>()
  for (const r of rows) byMailbox.set(r.mailbox, [...(byMailbox.get(r.mailbox) ?? []), r])
  let pruned = 0
  for (const [mailbox, list] of byMailbox) {
    let known: Set<string>
    try {
      known = new Set(cacheGetEmails(mailbox).map((e) => e.uid))
    } catch {
      // a mailbox the engine cannot list keeps its rows until a later prune
      continue
    }
    const stale = list.filter((r) => !known.has(String(r.uid))).map((r) => r.uid)
    await deleteUids(mailbox, stale)
    pruned += stale.length
  }
  return { scanned: rows.length, pruned, folders: byMailbox.size }
}
