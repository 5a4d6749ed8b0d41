// Housekeeping of the whole mail cache for the settings: its figures, the full clear of the
// signed-in user's cached mail, and the removal of every cache database.
import { cacheClearAll, isEngineReady } from '@/engine/facade'
import { deleteIndexDatabase } from '@/services/search/indexStore'
import { getAttachmentCacheStats } from './attachments'
import { deleteCacheDB, deleteRange, isIndexedDBAvailable, type StoreName } from './cacheDb'
import { isDesktopCacheReady, saveDesktopCache } from './desktopCache'
import { getCacheUsername, getIndexStats } from './mailCache'

export interface CacheFigures {
  messages: number
  /** An estimate: two KiB a message. */
  sizeKiB: number
  bodies: number
  attachments: { count: number; totalSize: number }
}

export const isDesktopCache = (): boolean => isDesktopCacheReady() && isEngineReady()

/** The engine cache's counts and the attachment cache's size (the desktop program's figures). */
export async function desktopCacheFigures(): Promise<CacheFigures> {
  const stats = getIndexStats()
  return {
    messages: stats.totalEmails,
    sizeKiB: stats.totalEmails * 2,
    bodies: stats.indexedBodies,
    attachments: await getAttachmentCacheStats(),
  }
}

/** The browser's storage figures, or null when it gives none. */
export async function getStorageEstimate(): Promise<{ used: number; available: number } | null> {
  if (typeof navigator === 'undefined' || !navigator.storage?.estimate) return null
  const estimate = await navigator.storage.estimate()
  return { used: estimate.usage ?? 0, available: estimate.quota ?? 0 }
}

const MAIL_STORES: StoreName[] = ['emails', 'emailContent', 'folderMeta', 'emailIndex']

/** Drops the user's cached summaries, bodies and folder states (attachments stay). */
export async function clearAllCachedMail(): Promise<void> {
  const user = getCacheUsername()
  if (!user) return
  if (isDesktopCache()) {
    cacheClearAll()
    await saveDesktopCache()
  }
  if (!isIndexedDBAvailable()) return
  for (const store of MAIL_STORES) {
    await deleteRange(store, 'by_username', IDBKeyRange.only(user))
  }
}

/** Deletes the cache and index databases; in the desktop program also empties the cache file. */
export async function resetAllDatabases(): Promise<void> {
  await deleteCacheDB()
  await deleteIndexDatabase()
  if (isDesktopCache()) {
    cacheClearAll()
    await saveDesktopCache()
  }
}
