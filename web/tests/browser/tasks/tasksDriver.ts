// Loaded into the page by the task and note tests: signs in with the page's own client, then
// mounts the tasks or the notes view with the invitation pop-up, as the layout shows them.
import { createApp, defineComponent, h } from 'vue'
import { getActivePinia } from 'pinia'
import '@/index.css'
import { installTexts } from '@/texts/i18n'
import { useNotesStore } from '@/stores/notes'
import { useTasksStore } from '@/stores/tasks'
import NotesView from '@/views/notes/NotesView.vue'
import TaskNoticePopup from '@/views/tasks/TaskNoticePopup.vue'
import TasksView from '@/views/tasks/TasksView.vue'

export { signIn } from '../mail/pageDriver'

export function mountArea(area: 'tasks' | 'notes', dark = false) {
  document.documentElement.classList.toggle('dark', dark)
  const host = document.createElement('div')
  host.style.cssText = 'position:fixed;inset:0;display:flex'
  document.body.appendChild(host)
  const view = area === 'tasks' ? TasksView : NotesView
  const Root = defineComponent(
    () => () =>
      h('div', { style: 'flex:1;display:flex;min-width:0' }, [h(view), h(TaskNoticePopup)]),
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
