// The offline folder sync: pages through a folder's change log ("mailboxSync") from its stored
// sync id into the mail cache.
import type { ElementObject } from '@/protocol/client'
import {
  cacheEmails,
  getCacheUsername,
  getFolderMeta,
  isCacheReady,
  markFolderSyncedThisSession,
  removeCachedEmail,
  setFolderMeta,
  updateCachedEmail,
} from '../cache/mailCache'
import { openFolderWithMeta } from '../folderHandles'
import { isServerPath } from '../folderPaths'
import { toSummary } from '../summaries'
import type { MailMessage } from '../types'
import { isKind, messageOf } from '@/bridge/failure'
import { field, request, sleep } from '../wire'
import { deferFolderSync, isBulkOperationActive, onBulkGateOpen } from './bulkGate'
import { getClientID } from './clientId'
import { resetSyncProgress, useSyncProgress } from './progress'
import { folderSetting, loadSyncSettings, timeframeMs } from './settings'

export const SYNC_PAGE_LIMIT = 500
export const REQUEST_DEBOUNCE_MS = 500
const PAGE_PAUSE_MS = 10

const progress = useSyncProgress()
let cancelled = false
let paused = false
const running = new Map<string, Promise<number>>()
const timers = new Map<string, ReturnType<typeof setTimeout>>()

export interface PageResult {
  added: MailMessage[]
  removed: string[]
  flagUpdates: { uid: string; flags: string[] }[]
  nextSyncID: string | null
  hasMore: boolean
  pastCutoff: boolean
}

export function readPage(rows: ElementObject[], folder: string, cutoff: number | null): PageResult {
  const out: PageResult = {
    added: [],
    removed: [],
    flagUpdates: [],
    nextSyncID: null,
    hasMore: false,
    pastCutoff: false,
  }
  for (const row of rows) {
    if (row._tagName !== 'mailboxSyncReport') continue
    const mode = row.mode
    if (mode === 'info') {
      const id = field(row, 'syncID')
      if (id) out.nextSyncID = id
      out.hasMore = field(row, 'hasMore') === 'yes'
      continue
    }
    const uid = field(row, 'origUID') ?? field(row, 'UID')
    if (!uid) continue
    if (mode === 'added' || mode === 'updated') {
      const summary = toSummary({ ...row, UID: uid }, folder)
      if (!summary) continue
      if (cutoff !== null && Date.parse(summary.date) < cutoff) {
        out.pastCutoff = true
        continue
      }
      out.added.push(summary)
    } else if (mode === 'removed') {
      out.removed.push(uid)
    } else if (mode === 'flagsUpdated' || mode === 'attrUpdated' || mode === 'attrsUpdated') {
      const flags = (field(row, 'FLAGS') ?? '')
        .replace(/[()]/g, '')
        .split(',')
        .map((f) => f.trim())
        .filter((f) => f && !f.startsWith('-'))
      out.flagUpdates.push({ uid, flags })
    }
  }
  return out
}

async function apply(folder: string, page: PageResult): Promise<void> {
  // per-row cache failures are ignored: the next sync of the folder writes the row again
  await cacheEmails(folder, page.added).catch(() => undefined)
  for (const uid of page.removed) await removeCachedEmail(folder, uid).catch(() => undefined)
  for (const { uid, flags } of page.flagUpdates) {
    await updateCachedEmail(folder, uid, {
      flags,
      read: flags.includes('Seen'),
      flagged: flags.includes('Flagged'),
    }).catch(() => undefined)
  }
  if (page.added.length || page.removed.length || page.flagUpdates.length) {
    window.dispatchEvent(
      new CustomEvent('zelvo:cache-delta', {
        detail: {
          folder,
          added: page.added,
          removed: page.removed,
          flagUpdates: page.flagUpdates,
        },
      }),
    )
  }
}

async function waitWhilePaused(): Promise<void> {
  if (!paused) return
  while (paused && !cancelled) {
    progress.status = 'paused'
    await sleep(500)
  }
  if (!cancelled) progress.status = 'syncing'
}

async function syncFolder(folder: string, timeframe: string): Promise<number> {
  const reach = timeframeMs(timeframe)
  const cutoff = reach === null ? null : Date.now() - reach
  const open = await openFolderWithMeta(folder)
  const meta = await getFolderMeta(folder)
  let syncID = meta?.syncID || '0'
  console.log(`[MailSync] ${folder}: ${syncID === '0' ? 'first-ever sync' : 'delta sync'}`)
  const clientID = getClientID()
  let count = 0
  let more = true
  while (more) {
    if (cancelled) throw new Error('Sync cancelled by user')
    await waitWhilePaused()
    let rows: ElementObject[]
    try {
      rows = await request('mailboxSync', {
        folder: open.handle,
        syncID,
        clientID,
        limit: SYNC_PAGE_LIMIT,
      })
    } catch (err) {
      if (!isKind(err, 'unknownSyncId') || syncID === '0') throw err
      console.warn(`[MailSync] ${folder}: sync id ${syncID} refused; starting over from "0"`)
      await setFolderMeta(folder, {
        uidValidity: open.uidValidity,
        messageCount: meta?.messageCount ?? 0,
        lastSync: Date.now(),
        syncID: '0',
        clientID,
      })
      syncID = '0'
      continue
    }
    const page = readPage(rows, folder, cutoff)
    await apply(folder, page)
    if (page.nextSyncID) syncID = page.nextSyncID
    more = page.hasMore && !page.pastCutoff
    count += page.added.length
    progress.currentFolderEmails += page.added.length
    progress.completedEmails += page.added.length
    if (progress.startedAt && progress.totalEmails > 0) {
      const elapsed = Date.now() - progress.startedAt
      const fraction = Math.min(1, progress.completedEmails / progress.totalEmails)
      if (fraction > 0) progress.estimatedTimeRemaining = elapsed / fraction - elapsed
    }
    if (more) await sleep(PAGE_PAUSE_MS)
  }
  if (syncID === '0') {
    console.warn(
      `[MailSync] ${folder}: finished but syncID is still '0' - server did not return syncID!`,
    )
  }
  await setFolderMeta(folder, {
    uidValidity: open.uidValidity,
    messageCount: count,
    lastSync: Date.now(),
    syncID,
    clientID,
  })
  markFolderSyncedThisSession(folder)
  return count
}

/** Syncs one folder; a call while the same folder syncs waits for that run. */
export function syncSingleFolder(folder: string, timeframe?: string): Promise<number> {
  const active = running.get(folder)
  if (active) return active.then(() => 0)
  const run = (async () => {
    if (!getCacheUsername() || !isCacheReady()) return 0
    try {
      return await syncFolder(folder, timeframe ?? folderSetting(folder).timeframe)
    } catch (err) {
      progress.status = 'error'
      progress.error = messageOf(err, 'Sync failed')
      throw err
    }
  })().finally(() => running.delete(folder))
  running.set(folder, run)
  return run
}

/** Syncs the enabled folders one after the other. */
export async function startSync(folders: string[]): Promise<void> {
  if (!getCacheUsername()) {
    progress.status = 'error'
    progress.error = 'Encryption not initialized. Please log in again.'
    return
  }
  const settings = loadSyncSettings()
  if (!settings.enabled) return
  const chosen = folders.filter((f) => isServerPath(f) && folderSetting(f).enabled)
  await syncEach(chosen, (f) => folderSetting(f).timeframe, 0)
}

/**
 * Builds the cache of the chosen folders one after the other with one timeframe; `totalEmails`
 * (the folders' message counts) gives the progress its total. A cancel stops after the current
 * page. Answers the folders that failed.
 */
export async function buildFolderCaches(
  folders: string[],
  timeframe: string,
  totalEmails: number,
): Promise<string[]> {
  if (!getCacheUsername() || !isCacheReady()) return []
  return syncEach(folders.filter(isServerPath), () => timeframe, totalEmails)
}

async function syncEach(
  chosen: string[],
  timeframeOf: (folder: string) => string,
  totalEmails: number,
): Promise<string[]> {
  cancelled = false
  paused = false
  resetSyncProgress()
  progress.status = 'syncing'
  progress.totalFolders = chosen.length
  progress.totalEmails = totalEmails
  progress.startedAt = Date.now()
  const failures: string[] = []
  for (const folder of chosen) {
    if (cancelled) break
    progress.currentFolder = folder
    progress.currentFolderEmails = 0
    try {
      await syncFolder(folder, timeframeOf(folder))
    } catch (err) {
      if (cancelled) break
      failures.push(`${folder}: ${messageOf(err, 'failed')}`)
    }
    progress.completedFolders += 1
  }
  progress.status = cancelled ? 'idle' : 'complete'
  progress.error = failures.length ? `Completed with ${failures.length} folder errors` : null
  return failures
}

/** Asks for a sync of a folder: deferred while the bulk gate is closed, else after 500 ms. */
export function requestCacheSync(folder: string): void {
  if (!isServerPath(folder)) return
  if (isBulkOperationActive()) {
    deferFolderSync(folder)
    return
  }
  const timer = timers.get(folder)
  if (timer) clearTimeout(timer)
  timers.set(
    folder,
    setTimeout(() => {
      timers.delete(folder)
      syncSingleFolder(folder).catch((err: unknown) =>
        console.warn('[MailSync] sync failed:', folder, messageOf(err, '')),
      )
    }, REQUEST_DEBOUNCE_MS),
  )
}

onBulkGateOpen((folders) => folders.forEach(requestCacheSync))

export function pauseSync(): void {
  if (progress.status === 'syncing') paused = true
}
export function resumeSync(): void {
  if (progress.status === 'paused') paused = false
}
export function cancelSync(): void {
  if (progress.status === 'syncing' || progress.status === 'paused') cancelled = true
}

export function cancelPendingSyncRequests(): void {
  for (const t of timers.values()) clearTimeout(t)
  timers.clear()
}
