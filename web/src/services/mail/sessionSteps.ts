// The mail steps of sign-in, session start, recovery and sign-out, registered on the protocol's
// named hooks when this module loads.
import { initEngine } from '@/engine/facade'
import { currentVEXMOClient } from '@/protocol/client'
import { registerSessionHook } from '@/protocol/sessionHooks'
import { openCacheDB } from './cache/cacheDb'
import { closeDesktopCache, initDesktopCache } from './cache/desktopCache'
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

registerSessionHook('initDesktopCache', async () => {
  await initEngine()
  if (!(await initDesktopCache(getCacheUsername()))) throw new Error('desktop cache unavailable')
  for (const path of waitingForCache) requestCacheSync(path)
  waitingForCache.clear()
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
  await replayEnrichmentToWasm()
})

registerSessionHook('shutdownDesktopCache', async () => {
  cancelPendingSyncRequests()
  unregisterMailSyncDefaults()
  try {
    await closeDesktopCache()
  } finally {
    waitingForCache.clear()
    clearCacheEncryption()
  }
})
