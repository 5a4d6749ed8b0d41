// Catching the mail cache up with the server: every cached folder once after sign-in, one
// folder on demand (its changes also go live), and one folder fully before it is searched.
import { cacheGetEmailCount, isEngineReady } from '@/engine/facade'
import * as cache from '../cache/mailCache'
import { removeFromLocalIndexBatch, updateFlagsInLocalIndex } from '../localIndexLink'
import type { LiveUpdate } from '../live/liveBatch'
import type { MailMessage } from '../types'
import { messageOf, isKind } from '@/bridge/failure'
import { markSessionKicked } from '../upkeep/liveEnrichment'
import { fetchChanges } from './catchUp'
import { getClientID } from './clientId'
import { requestMailSyncForFolder } from './hubSync'
import { deleteUids } from './mailSyncRows'
import { cacheWriteFailed, syncRowsWriteFailed } from '../cache/writeFailures'

export const LOGIN_SYNC_WORKERS = 8

export type SyncStatus = 'idle' | 'syncing' | 'done' | 'error'

/** What the catch-up reads from and reports to the mail store. */
export interface SyncTarget {
  /** The server folders of the tree. */
  folders(): string[]
  shownFolder(): string
  push(folder: string, update: LiveUpdate): void
  /** A message that arrived while the page was away. */
  arrival(message: MailMessage): void
  setStatus(status: SyncStatus): void
}

type Changes = Awaited<ReturnType<typeof fetchChanges>>

async function applyToCache(folder: string, changes: Changes): Promise<void> {
  await cache.cacheEmails(folder, changes.added).catch(cacheWriteFailed)
  for (const { uid, flags } of changes.flagUpdates) {
    await cache.updateCachedEmail(folder, uid, { flags }).catch(cacheWriteFailed)
    void updateFlagsInLocalIndex(folder, uid, flags)
  }
  for (const uid of changes.removed)
    await cache.removeCachedEmail(folder, uid).catch(cacheWriteFailed)
  if (changes.removed.length) {
    void removeFromLocalIndexBatch(folder, changes.removed)
    await deleteUids(folder, changes.removed).catch(syncRowsWriteFailed)
  }
}

async function storedSyncId(
  folder: string,
): Promise<{ syncID: string; meta: cache.StoredFolderMeta | null }> {
  const meta = await cache.getFolderMeta(folder)
  let syncID = meta?.syncID || '0'
  // an id without cached rows would only fetch what changed since rows that are gone
  if (syncID !== '0' && isEngineReady() && cacheGetEmailCount(folder) === 0) syncID = '0'
  return { syncID, meta }
}

async function storeSynced(
  folder: string,
  syncID: string | null,
  changes: { uidValidity: number; messageCount: number },
  meta: cache.StoredFolderMeta | null,
): Promise<void> {
  await cache.setFolderMeta(folder, {
    uidValidity: changes.uidValidity || meta?.uidValidity || 0,
    messageCount: changes.messageCount,
    lastSync: Date.now(),
    syncID: syncID ?? meta?.syncID ?? '0',
    clientID: getClientID(),
  })
}

export class LoginSync {
  private run: Promise<void> | null = null
  private readonly catchUps = new Map<string, Promise<void>>()

  constructor(private readonly target: SyncTarget) {}

  /** One folder's catch-up, its changes applied as live updates; serialized per folder. */
  catchUpFolder(folder: string): Promise<void> {
    const previous = this.catchUps.get(folder) ?? Promise.resolve()
    const run = previous.then(async () => {
      const { syncID, meta } = await storedSyncId(folder)
      const changes = await fetchChanges(folder, syncID)
      await applyToCache(folder, changes)
      for (const m of changes.added) {
        this.target.push(folder, { mode: 'added', uid: m.uid, email: m })
        this.target.arrival(m)
      }
      for (const f of changes.flagUpdates)
        this.target.push(folder, { mode: 'updated', uid: f.uid, flags: f.flags })
      for (const uid of changes.removed) this.target.push(folder, { mode: 'removed', uid })
      await storeSynced(folder, changes.nextSyncID, changes, meta)
    })
    const settled = run.catch((err: unknown) =>
      console.warn('[Mail] catch-up failed:', folder, messageOf(err, '')),
    )
    this.catchUps.set(folder, settled)
    return run
  }

  /** Every folder of the tree but the shown one, by eight workers, once per sign-in: a later
   * call gets the first run, running or done, until `reset`. */
  syncAll(): Promise<void> {
    if (!cache.isCacheReady()) return Promise.resolve()
    this.run ??= this.syncFolders()
    return this.run
  }

  private async syncFolders(): Promise<void> {
    this.target.setStatus('syncing')
    const started = Date.now()
    const folders = this.target.folders().filter((f) => f !== this.target.shownFolder())
    let total = 0
    let withId = 0
    try {
      const todo = [...folders]
      const worker = async () => {
        for (let folder = todo.shift(); folder !== undefined; folder = todo.shift()) {
          const { syncID, meta } = await storedSyncId(folder)
          if (syncID !== '0') withId += 1
          try {
            const changes = await fetchChanges(folder, syncID)
            await applyToCache(folder, changes)
            total += changes.added.length + changes.removed.length + changes.flagUpdates.length
            await storeSynced(folder, changes.nextSyncID, changes, meta)
            requestMailSyncForFolder(folder)
            markSessionKicked(folder)
          } catch (err) {
            if (isKind(err, 'unknownSyncId')) {
              if (meta) await cache.setFolderMeta(folder, { ...meta, syncID: '0' })
              // catchUpFolder logs its own failure
              setTimeout(() => void this.catchUpFolder(folder).catch(() => undefined), 0)
            } else console.warn('[Mail] login sync failed:', folder, messageOf(err, ''))
          }
        }
      }
      await Promise.all(Array.from({ length: LOGIN_SYNC_WORKERS }, worker))
      this.target.setStatus('done')
    } catch (err) {
      this.target.setStatus('error')
      console.warn('[Mail] login sync failed:', err)
    }
    console.log(
      `[Mail] login sync changes=${total} withSyncId=${withId}/${folders.length} ` +
        `${Date.now() - started}ms concurrency=${LOGIN_SYNC_WORKERS}`,
    )
  }

  /** Fetches a folder's changes until none are left, so that a search of the cache finds
   * everything; removals of the shown folder go live. */
  async syncForSearch(folder: string): Promise<boolean> {
    if (!cache.isCacheReady()) return false
    try {
      const stored = await storedSyncId(folder)
      let syncID = stored.syncID
      let more = true
      let last = { uidValidity: 0, messageCount: 0 }
      while (more) {
        const changes = await fetchChanges(folder, syncID)
        await applyToCache(folder, changes)
        if (folder === this.target.shownFolder()) {
          for (const uid of changes.removed) this.target.push(folder, { mode: 'removed', uid })
        }
        syncID = changes.nextSyncID ?? syncID
        more = changes.hasMore
        last = changes
      }
      await storeSynced(folder, syncID, last, stored.meta)
      cache.markFolderSyncedThisSession(folder)
      return true
    } catch (err) {
      console.warn('[Mail] syncFolderForSearch failed:', folder, messageOf(err, ''))
      return false
    }
  }

  reset(): void {
    this.run = null
    this.catchUps.clear()
  }
}
