// The mail steps of sign-in, session start, recovery and sign-out, registered on the protocol's
// named hooks when this module loads.
import { isDesktopHost } from '@/bridge/native'
import { initEngine } from '@/engine/facade'
import { currentVEXMOClient } from '@/protocol/client'
import { registerSessionHook } from '@/protocol/sessionHooks'
import { openCacheDB } from './cache/cacheDb'
import { closeDesktopCache, initDesktopCache, isDesktopCacheReady } from './cache/desktopCache'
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

registerSessionHook('clearFolderCache', clearFolderCache)
registerSessionHook('getOpenFolders', () => Object.keys(getOpenFolders()))
registerSessionHook('initSyncSettingsFromPrefs', (text) => {
  initSyncSettingsFromPrefs(text)
})
registerSessionHook('setCacheUsername', setCacheUsername)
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

registerSessionHook('initDesktopCache', async () => {
  await initEngine()
  if (!(await initDesktopCache(getCacheUsername()))) throw new Error('desktop cache unavailable')
  for (const path of waitingForCache) requestCacheSync(path)
  waitingForCache.clear()
  if (replayWaiting) {
    replayWaiting = false
    replay()
  }
})
registerSessionHook('loadSyncSettings', () => ({ enabled: loadSyncSettings().enabled }))
registerSessionHook('openMailCacheDb', async () => {
  await openCacheDB()
})

// After sign-in (the hub registered) and after a recovery (each open folder): the folder's cache
// catches up, and the hub is asked for its search rows.
registerSessionHook('requestCacheSync', (path) => {
  if (isCacheReady()) requestCacheSync(path)
  else waitingForCache.add(path)
  const client = currentVEXMOClient()
  if (client?.hub.registered) {
    void requestMailSync(
      (op, body) => client.notifyHttp(op, body),
      client.getUserName(),
      client.getSessionId(),
      path,
    )
  }
})

registerSessionHook('startMailSync', async () => {
  if (typeof indexedDB === 'undefined') return
  await initEngine()
  if (isDesktopHost() && !isDesktopCacheReady()) replayWaiting = true
  else await replayEnrichmentToWasm()
})

registerSessionHook('shutdownDesktopCache', async () => {
  cancelPendingSyncRequests()
  unregisterMailSyncDefaults()
  try {
    await closeDesktopCache()
  } finally {
    waitingForCache.clear()
    replayWaiting = false
    clearCacheEncryption()
  }
})
