// The folder-sync registry: other modules follow live changes of a server folder by its handle.
import { ownUserState } from '@/protocol/userState'
import { processFolderReportItem, type EngineElement } from '@/engine/facade'
import { getVEXMOClient, type ElementObject } from '@/protocol/client'
import { field, request } from '../wire'

export interface FolderSyncCallbacks {
  onAdded?: (uid: string, data: unknown) => void
  onRemoved?: (uid: string, data: unknown) => void
  onUpdated?: (uid: string, data: unknown) => void
}

interface Registration {
  mailbox: string
  callbacks: FolderSyncCallbacks
}

const CATCH_UP_DELAY_MS = 200
const registrations = new Map<string, Registration[]>()
const timers = new Map<string, ReturnType<typeof setTimeout>>()
const runningCatchUps = new Set<string>()
let unsubscribe: (() => void)[] = []

function call(fn: ((uid: string, data: unknown) => void) | undefined, uid: string, data: unknown) {
  try {
    fn?.(uid, data)
  } catch (err) {
    console.error('[FolderSync] callback failed:', err)
  }
}

function deliver(handle: string, mode: string, uid: string, data: unknown): void {
  for (const r of registrations.get(handle) ?? []) {
    if (mode === 'added') call(r.callbacks.onAdded, uid, data)
    else if (mode === 'removed') call(r.callbacks.onRemoved, uid, data)
    else if (mode === 'updated' || mode === 'attrsUpdated' || mode === 'attrUpdated') {
      call(r.callbacks.onUpdated, uid, data)
    }
  }
}

async function catchUp(handle: string): Promise<void> {
  if (runningCatchUps.has(handle)) return
  runningCatchUps.add(handle)
  try {
    const rows = await request('folderSync', { folder: handle, limit: 300 })
    for (const row of rows) {
      if (row._tagName !== 'folderReport') continue
      const uid = field(row, 'UID') ?? ''
      if (uid) deliver(handle, String(row.mode ?? ''), uid, row)
    }
  } catch (err) {
    console.warn('[FolderSync] catch-up failed:', handle, err)
  } finally {
    runningCatchUps.delete(handle)
  }
}

export function triggerFolderSync(handle: string, delay = 0): void {
  const t = timers.get(handle)
  if (t) clearTimeout(t)
  timers.set(
    handle,
    setTimeout(() => {
      timers.delete(handle)
      void catchUp(handle)
    }, delay),
  )
}

function onReport(element: ElementObject): void {
  const handle = field(element, 'folder') ?? ''
  if (!registrations.has(handle)) return
  const item = processFolderReportItem<{ mode?: string; uid?: string }>(element as EngineElement)
  const mode = item.mode ?? String(element.mode ?? '')
  if (mode === 'notify') {
    if (!runningCatchUps.has(handle)) triggerFolderSync(handle, CATCH_UP_DELAY_MS)
    return
  }
  deliver(handle, mode, item.uid ?? field(element, 'UID') ?? '', element)
}

function onModified(element: ElementObject): void {
  window.dispatchEvent(
    new CustomEvent('mailboxModified', {
      detail: {
        mailbox: field(element, 'mailbox') ?? '',
        messages: Number(field(element, 'Messages') ?? field(element, 'messages') ?? 0) || 0,
        unseen: Number(field(element, 'Unseen') ?? field(element, 'unseen') ?? 0) || 0,
      },
    }),
  )
}

export function registerFolderSync(
  handle: string,
  mailbox: string,
  callbacks: FolderSyncCallbacks,
): () => void {
  if (unsubscribe.length === 0) {
    const client = getVEXMOClient()
    unsubscribe = [
      client.onAsync('folderReport', onReport),
      client.onAsync('mailboxModified', onModified),
    ]
  }
  const entry = { mailbox, callbacks }
  registrations.set(handle, [...(registrations.get(handle) ?? []), entry])
  return () => {
    const list = (registrations.get(handle) ?? []).filter((r) => r !== entry)
    if (list.length) registrations.set(handle, list)
    else registrations.delete(handle)
  }
}

/** Subscribes to mailbox changes (mailbox, messages, unseen); answers the unsubscribe function. */
export function onMailboxModified(
  callback: (mailbox: string, messages: number, unseen: number) => void,
): () => void {
  const listener = (e: Event) => {
    const d = (e as CustomEvent<{ mailbox: string; messages: number; unseen: number }>).detail
    callback(d.mailbox, d.messages, d.unseen)
  }
  window.addEventListener('mailboxModified', listener)
  return () => window.removeEventListener('mailboxModified', listener)
}

export function cleanupFolderSync(): void {
  for (const t of timers.values()) clearTimeout(t)
  timers.clear()
  registrations.clear()
  for (const u of unsubscribe) u()
  unsubscribe = []
}

ownUserState('folderSync', {
  drop: cleanupFolderSync,
  isEmpty: () => registrations.size === 0 && timers.size === 0 && unsubscribe.length === 0,
})
