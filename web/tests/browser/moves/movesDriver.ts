// Loaded into the page by the move browser tests: signs in like the mail driver, then moves
// messages through the mail view's move functions and reports what the store saw.
import { setPasswordMode, storeCredentials } from '@/bridge/credentials'
import type { MailContent } from '@/services/mail/types'
import type { CrossProgress } from '@/services/moves/progress'
import { useMailStore } from '@/stores/mail'
import { dropOnFolder, moveMessages, progress } from '@/views/mail/moves/moveState'
import { DRAG_MIME, startDrag } from '@/services/moves/dragDrop'
import { signIn as mailSignIn } from '../mail/pageDriver'

export { loadEmails, openContent, state } from '../mail/pageDriver'

/** Signs in and keeps the login as the desktop does in its "session" password mode. */
export async function signIn(
  base: string,
  user: string,
  password: string,
  cache: boolean,
  engine: string,
) {
  const out = await mailSignIn(base, user, password, cache, engine)
  await setPasswordMode('session')
  await storeCredentials(base, user, password)
  return out
}

/** A cross-system move through the view's move function; answers the final progress record. */
export async function crossMove(
  mails: { uid: string; folder: string; from?: string; subject?: string }[],
  target: string,
): Promise<CrossProgress | null> {
  await moveMessages(mails, target)
  const shown = progress.value
  return shown ? shown.handle.result : null
}

/** A cross-system move cancelled once `after` mails are done; answers the final record. */
export async function crossMoveCancelled(
  mails: { uid: string; folder: string }[],
  target: string,
  after: number,
): Promise<CrossProgress> {
  const done = moveMessages(mails, target)
  const shown = progress.value!
  shown.handle.subscribe((p) => {
    if (p.processed >= after) shown.handle.cancel()
  })
  await done
  return shown.handle.result
}

const swaps: { folder: string; oldUid: string; newUid: string; body: boolean }[] = []

/** Records the store's UID swaps (with whether each carried a body). */
export function watchSwaps() {
  const store = useMailStore()
  const original = store.registerPendingUidSwap
  store.registerPendingUidSwap = (
    folder: string,
    oldUid: string,
    newUid: string,
    info: { fromFolder: string; body?: MailContent },
  ) => {
    swaps.push({ folder, oldUid, newUid, body: !!(info.body?.textBody || info.body?.htmlBody) })
    original(folder, oldUid, newUid, info)
  }
}
export const swapsSeen = () => swaps

/** Drags the rows `uids` of `from` and drops them on the folder `to`, as the list and tree do. */
export async function dragAndDrop(from: string, uids: string[], to: string) {
  const dataTransfer = new DataTransfer()
  const row = document.createElement('div')
  document.body.appendChild(row)
  row.addEventListener('dragstart', (e) =>
    startDrag(e, {
      type: 'message',
      uid: uids[0]!,
      sourceFolder: from,
      ...(uids.length > 1 ? { uids } : {}),
    }),
  )
  row.dispatchEvent(new DragEvent('dragstart', { dataTransfer }))
  const target = document.createElement('button')
  document.body.appendChild(target)
  await dropOnFolder(new DragEvent('drop', { dataTransfer, cancelable: true }), to)
  row.remove()
  target.remove()
  const store = useMailStore()
  store.flushNow()
  return { carried: JSON.parse(dataTransfer.getData(DRAG_MIME)) as unknown, error: store.error }
}

/** Stores a cleaning job on the server. */
export async function saveJob(job: Record<string, unknown>) {
  const { saveCleaningJob } = await import('@/services/cleaning/jobStore')
  return saveCleaningJob(job)
}

/** The jobs as read back from the server's preferences, without the local mirror. */
export async function jobsFromServer() {
  const { JOBS_MIRROR, listCleaningJobs } = await import('@/services/cleaning/jobStore')
  const { readPrefs } = await import('@/services/prefs/serverPrefs')
  localStorage.removeItem(JOBS_MIRROR)
  await readPrefs()
  return listCleaningJobs()
}
