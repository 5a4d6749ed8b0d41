// Loaded into the page by the files tests: signs in, starts the files area's session steps as the
// sign-in does, mounts the files view and reads what it shows.
import { mountWithConfirm } from '../support/mountInPage'
import '@/index.css'
import { getVEXMOClient } from '@/protocol/client'
import { filesSessionSteps } from '@/services/files/sessionSteps'
import { isFilesIndexReady } from '@/services/files/filesIndex'
import { getHeldLockToken, setLockRefreshPeriod } from '@/services/files/locks'
import { useFilesStore } from '@/stores/files'
import FilesView from '@/views/files/FilesView.vue'

export { signIn } from '../mailview/readerDriver'

/** Registers with the hub and runs the files area's start, as a session's start does. */
export async function startFiles() {
  const client = getVEXMOClient()
  await client.hub.register(client.getUserName(), () => undefined)
  await filesSessionSteps.startIndex()
  await filesSessionSteps.startSync('/')
  return { indexReady: isFilesIndexReady.value, hub: client.hub.registered }
}

export function mountFiles() {
  return mountWithConfirm(FilesView)
}

/** The shown items with their marks, in order. */
export function shownItems() {
  return useFilesStore().shownItems.map((i) => ({
    path: i.path,
    isLocked: i.isLocked,
    lockedBy: i.lockedBy,
    hasACL: i.hasACL,
    hasPublicLink: i.hasPublicLink,
  }))
}

export function folderState() {
  const s = useFilesStore()
  return { path: s.currentPath, uncovered: s.uncoveredCount, loading: s.loading }
}

/** Held locks are renewed this often from now on. */
export function lockRefreshEvery(ms: number) {
  setLockRefreshPeriod(ms)
  return true
}

/** Whether the page still holds (and renews) a lock on the path. */
export const holdsLock = (path: string) => getHeldLockToken(path) !== undefined

const painted = () =>
  new Promise<void>((resolve) =>
    requestAnimationFrame(() => requestAnimationFrame(() => resolve())),
  )

/** Opens a folder in the mounted view; answers the time from the call until it is painted. */
export async function openTimed(path: string) {
  const start = performance.now()
  await useFilesStore().openFolder(path)
  await painted()
  return performance.now() - start
}

/** The bare listing round trip of the same folder: the request and its parse, nothing shown. */
export async function bareListMs(path: string) {
  const start = performance.now()
  const answer = await getVEXMOClient().request('fileList', { directory: path })
  if (answer.data.length === 0) throw new Error('empty listing')
  return performance.now() - start
}
