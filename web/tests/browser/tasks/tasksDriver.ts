// Loaded into the page by the task and note tests: signs in with the page's own client, the tasks
// area taking part in the session as the program registers it, then mounts the tasks or the notes
// view with the invitation pop-up, as the layout shows them, or the pop-up alone, as the root does.
import { createApp, defineComponent, h } from 'vue'
import { getActivePinia } from 'pinia'
import '@/index.css'
import { registerArea } from '@/session/lifecycle'
import { installTexts } from '@/texts/i18n'
import { useNotesStore } from '@/stores/notes'
import { useTasksStore } from '@/stores/tasks'
import NotesView from '@/views/notes/NotesView.vue'
import TaskNoticePopup from '@/views/tasks/TaskNoticePopup.vue'
import TasksView from '@/views/tasks/TasksView.vue'
import OfficeEditors from '@/views/office/OfficeEditors.vue'
import { holdCredentials, initOffice, officeAvailable } from '@/services/office/officeSetup'

export { signIn } from '../mail/pageDriver'

registerArea('tasks', { startInboxScanner: () => useTasksStore().startInboxScanner() })

/** The sign-in's hand-over of the credentials, then the layout's set-up of the office editor. */
export async function setUpOffice(user: string, password: string) {
  holdCredentials(user, password)
  await initOffice()
  return officeAvailable.value
}

export function mountArea(area: 'tasks' | 'notes' | 'popup', dark = false) {
  document.documentElement.classList.toggle('dark', dark)
  const host = document.createElement('div')
  host.style.cssText = 'position:fixed;inset:0;display:flex'
  document.body.appendChild(host)
  const view = { tasks: TasksView, notes: NotesView, popup: null }[area]
  const Root = defineComponent(
    () => () =>
      h('div', { style: 'flex:1;display:flex;min-width:0' }, [
        view ? h(view) : null,
        h(TaskNoticePopup),
        h(OfficeEditors),
      ]),
  )
  const app = createApp(Root)
  app.use(getActivePinia()!)
  installTexts(app)
  app.mount(host)
  return true
}

/** The tasks the store lists: summary, item UID, status and progress. */
export function listedTasks() {
  return useTasksStore().tasks.map((t) => ({
    summary: t.summary,
    itemUID: t.itemUID,
    status: t.status,
    percentComplete: t.percentComplete,
  }))
}

export function noticeCount() {
  return useTasksStore().taskNotifications.length
}

/** The notes the store lists: UID and title. */
export function listedNotes() {
  return useNotesStore().notes.map((n) => ({ uid: n.uid, title: n.title }))
}
