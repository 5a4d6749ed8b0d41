// Loaded into the page by the office tests: signs in as the files tests do, sets the office
// editor up as the sign-in and the layout do, mounts the files view with the editor windows and
// the bar of minimised windows, and reads what they show.
import { mountWithConfirm } from '../support/mountInPage'
import '@/index.css'
import { holdCredentials, initOffice, officeAvailable } from '@/services/office/officeSetup'
import { useOfficeStore } from '@/stores/office'
import FilesView from '@/views/files/FilesView.vue'
import MinimizedBar from '@/views/layout/MinimizedBar.vue'
import OfficeEditors from '@/views/office/OfficeEditors.vue'

export { signIn, startFiles } from './filesDriver'

/** The sign-in's hand-over of the credentials, then the layout's set-up. */
export async function setUpOffice(user: string, password: string) {
  holdCredentials(user, password)
  await initOffice()
  return officeAvailable.value
}

export function mountOffice() {
  return mountWithConfirm(FilesView, OfficeEditors, MinimizedBar)
}

/** The open editor windows as the store holds them. */
export function editors() {
  return useOfficeStore().windows.map((w) => ({
    id: w.id,
    status: w.status,
    readOnly: w.doc.readOnly,
    url: w.doc.collaboraEditorUrl,
    copy: w.doc.filePath,
    minimized: w.isMinimized,
  }))
}

const heard: string[] = []

/**
 * Records every message the page receives with the first window's status right after the editor
 * windows' own listener has handled it (this listener is added after theirs).
 */
export function recordMessages() {
  const office = useOfficeStore()
  window.addEventListener('message', (e) =>
    heard.push(`${office.windows[0]?.status ?? ''} ${e.origin} ${String(e.data)}`),
  )
  return true
}

export const heardMessages = () => [...heard]
