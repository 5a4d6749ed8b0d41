// The mail side's steps of sign-in, session start, recovery and sign-out; the session's list of
// steps (session/lifecycle.ts) runs them at their place.
import { host } from '@/bridge/host'
import { initEngine } from '@/engine/facade'
import { currentVEXMOClient } from '@/protocol/client'
import { openCacheDB } from './cache/cacheDb'
import {
  closeDesktopCache,
  desktopCacheShown,
  initDesktopCache,
  isDesktopCacheReady,
} from './cache/desktopCache'
import {
  clearCacheEncryption,
  getCacheUsername,
  isCacheReady,
  setCacheUsername,
} from './cache/mailCache'
import { clearFolderCache, getOpenFolders } from './folderHandles'
import { requestMailSync, unregisterMailSyncDefaults } from './sync/hubSync'
import { replayEnrichmentToWasm } from './sync/mailSyncRows'
import { cancelPendingSyncRequests, requestCacheSync } from './sync/offlineSync'
import { initSyncSettingsFromPrefs, loadSyncSettings } from './sync/settings'

export { clearFolderCache, initSyncSettingsFromPrefs, setCacheUsername }

/** The paths of the folders open now. */
export function openFolderPaths(): string[] {
  return Object.keys(getOpenFolders())
}

// Syncs asked for before the cache was set up (the hub may register first) wait for it.
const waitingForCache = new Set<string>()
// On the desktop the replay of the search rows compares them with the loaded cache file, so a
// session start that comes before the file is loaded leaves it to the cache set-up.
let replayWaiting = false

function replay(): void {
  replayEnrichmentToWasm().catch((err: unknown) =>
    console.warn('[MailSync] replay of search rows failed:', err),
  )
}

// The set-up of the desktop cache file under way or done (null before one and after sign-out), and
// whether its first rows can be shown.
let cacheLoad: Promise<void> | null = null
let cacheShown: Promise<boolean> = Promise.resolve(false)

/** Sets up the desktop cache file of the user named by `setCacheUsername`. */
export function startDesktopCache(): Promise<void> {
  const user = getCacheUsername()
  let shown: (value: Promise<boolean>) => void = () => undefined
  cacheShown = new Promise<boolean>((resolve) => (shown = resolve))
  const load = (async () => {
    try {
      await initEngine()
    } catch (err) {
      shown(Promise.resolve(false))
      throw err
    }
    const done = initDesktopCache(user)
    shown(desktopCacheShown(user))
    if (!(await done)) throw new Error('desktop cache unavailable')
    for (const path of waitingForCache) requestCacheSync(path)
    waitingForCache.clear()
    if (replayWaiting) {
      replayWaiting = false
      replay()
    }
  })()
  cacheLoad = load
  return load
}

/** Before the server answers a remembered sign-in: the user's cache file loads. */
export async function preloadDesktopCache(userName: string): Promise<void> {
  if (!host().native) return
  setCacheUsername(userName)
  await startDesktopCache()
}

/** Whether the desktop cache file of the user loaded (waits for a set-up under way). */
export function cachedMailLoaded(): Promise<boolean> {
  return cacheLoad
    ? cacheLoad.then(
        () => true,
        () => false,
      )
    : Promise.resolve(false)
}

/** Whether the first rows of the user's desktop cache file can be shown (the rest may still load). */
export function cachedMailShown(): Promise<boolean> {
  return cacheLoad ? cacheShown : Promise.resolve(false)
}

/** Whether the mail cache is enabled by the synchronisation settings. */
export function mailCacheEnabled(): boolean {
  return loadSyncSettings().enabled
}

export async function openMailCache(): Promise<void> {
  await openCacheDB()
}

// After sign-in (the hub registered) and after a recovery (each open folder): the folder's cache
// catches up, and the hub is asked for its search rows.
export function requestFolderSync(path: string): void {
  if (isCacheReady()) requestCacheSync(path)
  else waitingForCache.add(path)
  // The hub pages the folder's rows back to back, four requests a page (request, poll, read,
  // acknowledgement); beside a loading cache file they only compete with it, so they wait for it.
  if (cacheLoad && !isDesktopCacheReady()) {
    // a failed cache load is reported by its own step; the hub's rows are wanted either way
    void cacheLoad.catch(() => undefined).then(() => requestHubRows(path))
  } else requestHubRows(path)
}

function requestHubRows(path: string): void {
  const client = currentVEXMOClient()
  if (client?.hub.registered) {
    void requestMailSync(
      (op, body) => client.notifyHttp(op, body),
      client.getUserName(),
      client.getSessionId(),
      path,
    )
  }
}

/** The session start: the search rows go into the cache (on the desktop once its file is loaded). */
export async function startMailSync(): Promise<void> {
  if (typeof indexedDB === 'undefined') return
  await initEngine()
  if (host().native && !isDesktopCacheReady()) replayWaiting = true
  else await replayEnrichmentToWasm()
}

/** Sign-out: pending syncs end and the desktop cache file closes. */
export async function shutdownDesktopCache(): Promise<void> {
  cancelPendingSyncRequests()
  unregisterMailSyncDefaults()
  try {
    await closeDesktopCache()
  } finally {
    cacheLoad = null
    cacheShown = Promise.resolve(false)
    waitingForCache.clear()
    replayWaiting = false
    clearCacheEncryption()
  }
}
