// The file sync cache: a mirror of file rows that listings seed and the notification hub keeps
// current. Placeholders wait for the server's data and never replace it.
import { logFailure } from '@/bridge/failure'
import { NOTIFY_EVENT } from '@/protocol/events'
import { ownUserState } from '@/protocol/userState'
import { parseLocks, parseJsonList } from './indexRows'
import { indexedDbRows, type RowStore, type SyncRow } from './syncStore'

export type { SyncRow }

export const CACHE_DELTA_EVENT = 'zelvo-files-cache-delta'
export const RESCAN_EVENT = 'zelvo-files-rescan'
export const SYNC_DONE_EVENT = 'zelvo-files-sync-done'

let store: RowStore = indexedDbRows

/** Runs the cache on another storage (tests). */
export function useRowStore(next: RowStore): void {
  store = next
}

export async function putRows(rows: readonly SyncRow[]): Promise<void> {
  await store.put(rows.map((r) => ({ ...r, pending_enrichment: false })))
}

export type PendingRow = Partial<SyncRow> & { path: string }

/** Stores a placeholder for each row unless the path already holds the server's data. */
export async function markPending(rows: readonly PendingRow[]): Promise<void> {
  const placeholders: SyncRow[] = []
  for (const row of rows) {
    const stored = await store.get(row.path)
    if (stored && stored.pending_enrichment === false) continue
    placeholders.push({
      path: row.path,
      name: row.name ?? '',
      type: row.type ?? 'file',
      size: row.size ?? 0,
      modified: row.modified ?? null,
      isLocked: row.isLocked ?? false,
      lockedBy: row.lockedBy ?? '',
      lockToken: row.lockToken ?? '',
      lockTimeTill: row.lockTimeTill ?? '',
      hasACL: row.hasACL ?? false,
      hasPublicLink: row.hasPublicLink ?? false,
      additionalState: row.additionalState ?? 0,
      body_keywords: row.body_keywords ?? '',
      pending_enrichment: true,
    })
  }
  if (placeholders.length > 0) await store.put(placeholders)
}

export async function deletePaths(paths: readonly string[]): Promise<void> {
  await store.delete(paths)
  window.dispatchEvent(
    new CustomEvent(CACHE_DELTA_EVENT, { detail: { added: 0, removed: paths.length, paths } }),
  )
}

export const getRow = (path: string) => store.get(path)

/** The rows directly inside a folder. */
export async function getRowsInFolder(folder: string): Promise<SyncRow[]> {
  const prefix = folder.endsWith('/') ? folder : `${folder}/`
  return (await store.all()).filter(
    (r) => r.path.startsWith(prefix) && !r.path.slice(prefix.length).includes('/'),
  )
}

/** The paths of every row that holds the server's data. */
export async function getKnownPaths(): Promise<string[]> {
  return (await store.all()).filter((r) => r.pending_enrichment !== true).map((r) => r.path)
}

/** The row as the hub sends it. */
export interface ServerRow {
  path: string
  name?: string
  is_directory?: number | boolean | string
  size?: number | string
  date_modified?: string
  acl?: string
  locks?: string
  access_key?: string
  content_keywords?: string
}

const absolute = (path: string) =>
  path.startsWith('/') || path.startsWith('~') ? path : `/${path}`

/** A hub row as a cache row. */
export function rowFromServer(row: ServerRow): SyncRow {
  const acl = parseJsonList(row.acl)
  const lock = parseLocks(row.locks)[0]
  const hasACL = acl.length > 0
  const hasPublicLink = Boolean(row.access_key)
  const directory = row.is_directory === 1 || row.is_directory === true || row.is_directory === '1'
  return {
    path: absolute(row.path),
    name: row.name ?? '',
    type: directory ? 'directory' : 'file',
    size: Number(row.size ?? 0) || 0,
    modified: row.date_modified ?? null,
    isLocked: lock !== undefined,
    lockedBy: lock?.owner ?? '',
    lockToken: lock?.token ?? '',
    lockTimeTill: lock?.expires ?? '',
    hasACL,
    hasPublicLink,
    additionalState: (hasPublicLink ? 1 : 0) + (hasACL ? 2 : 0),
    body_keywords: row.content_keywords ?? '',
  }
}

type HubSender = (operation: string, body: Record<string, unknown>) => Promise<unknown>

interface SyncTarget {
  notifyHttp: HubSender
  account: string
  sessionId: string
}

let target: SyncTarget | null = null

/** Sends "files/sync-request" for a folder with the known paths. */
export async function requestFilesSync(
  notifyHttp: HubSender,
  account: string,
  sessionId: string,
  folderPath: string,
): Promise<void> {
  const knownPaths = await getKnownPaths()
  await notifyHttp('files/sync-request', { account, sessionId, folderPath, knownPaths })
}

/** Remembers the hub sender and the session; the session's start asks for "/" after it. */
export function initFilesSync(next: SyncTarget): void {
  target = next
}

export async function requestSyncForFolder(folder: string): Promise<void> {
  if (!target) return
  await requestFilesSync(target.notifyHttp, target.account, target.sessionId, folder)
}

const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : [])

/** Applies one hub message to the cache. */
export async function applyHubMessage(
  kind: string,
  payload: Record<string, unknown>,
): Promise<void> {
  if (kind === 'filesAdded' || kind === 'filesChanged') {
    const upserts = list(payload.upserts ?? payload.rows).filter(
      (r): r is ServerRow => typeof r === 'object' && r !== null && 'path' in r,
    )
    if (upserts.length > 0) {
      await putRows(upserts.map(rowFromServer)).catch(logFailure('[filesSync] putRows failed:'))
    }
    const deletes = list(payload.deletes).map((p) => absolute(String(p)))
    if (deletes.length > 0) {
      await deletePaths(deletes).catch(logFailure('[filesSync] deletePaths failed:'))
    }
    if (payload.rescan) window.dispatchEvent(new CustomEvent(RESCAN_EVENT))
  } else if (kind === 'filesRemoved') {
    const paths = list(payload.paths ?? payload.deletes).map((p) => absolute(String(p)))
    await deletePaths(paths).catch(logFailure('[filesSync] deletePaths failed:'))
  } else if (kind === 'filesSyncComplete') {
    const stale = list(payload.staleClientPaths).map(String)
    if (stale.length > 0) {
      await deletePaths(stale).catch(logFailure('[filesSync] deletePaths failed:'))
    }
    const pathsSent = Number(payload.pathsSent ?? 0)
    console.log(`[filesSync] complete: pathsSent=${pathsSent} stalePruned=${stale.length}`)
    window.dispatchEvent(
      new CustomEvent(SYNC_DONE_EVENT, { detail: { pathsSent, staleClientPaths: stale } }),
    )
  }
}

function onNotify(event: Event): void {
  const detail = (event as CustomEvent<{ kind?: string; payload?: unknown }>).detail
  if (!detail?.kind) return
  const payload = (detail.payload ?? {}) as Record<string, unknown>
  void applyHubMessage(detail.kind, payload)
}

let listening = false

/** Starts following the hub's file messages (once per page). */
export function listenToHub(): void {
  if (listening) return
  listening = true
  window.addEventListener(NOTIFY_EVENT, onNotify)
}

ownUserState('filesSync', {
  drop: async () => {
    target = null
    await store.clear()
  },
  isEmpty: () => target === null,
})
