// Loaded into the page by the mail cache tests: folder loads with their background sync, the hub's
// paged sync rows and the desktop cache file's saves. Each export answers JSON values.
import { closeDesktopCache, saveDesktopCache } from '@/services/mail/cache/desktopCache'
import { getCachedEmails } from '@/services/mail/cache/mailCache'
import { getFolderInfo } from '@/services/mail/folderHandles'
import { enrichBusy, getMailSyncRowCountsByFolder } from '@/services/mail/sync/mailSyncRows'
import { syncSingleFolder } from '@/services/mail/sync/offlineSync'
import { useMailStore } from '@/stores/mail'

export { signIn } from './pageDriver'

const syncDone: { mailbox: string; rowsSent: number; totalMissing: number }[] = []
window.addEventListener('zelvo-mail-sync-done', (e) => {
  syncDone.push((e as CustomEvent<(typeof syncDone)[number]>).detail)
})

/** Empties the hub's sync rows of this browser profile (before a sign-in). */
export function forgetSyncRows(): Promise<void> {
  return new Promise((resolve, reject) => {
    const r = indexedDB.deleteDatabase('zelvo-mail-sync')
    r.onsuccess = () => resolve()
    r.onerror = () => reject(r.error ?? new Error('deleteDatabase failed'))
    r.onblocked = () => reject(new Error('zelvo-mail-sync is open elsewhere'))
  })
}

/** Loads a folder and waits for the background sync the load started. */
export async function loadAndSync(folder: string) {
  const store = useMailStore()
  await store.loadEmails(folder)
  await syncSingleFolder(folder)
  const cached = await getCachedEmails(folder)
  return {
    cacheMode: store.cacheMode,
    cachedEmailCount: store.cachedEmailCount,
    cached: cached.length,
    oldest: Math.min(...cached.map((m) => Date.parse(m.date))),
  }
}

/** The finished hub syncs so far, and the sync rows per mailbox once no enrichment is queued. */
export async function hubState() {
  return {
    done: [...syncDone],
    rows: await getMailSyncRowCountsByFolder(),
    enriching: enrichBusy.value,
  }
}

/** The handle the server knows an open folder by (in its requests' `folder` attribute). */
export const folderHandle = (folder: string) => getFolderInfo(folder)?.handle ?? null

export const saveNow = () => saveDesktopCache()
export const closeCache = () => closeDesktopCache()
