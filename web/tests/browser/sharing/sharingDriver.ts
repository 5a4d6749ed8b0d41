// Loaded into the page by the sharing tests: signs in, mounts the tasks view (whose list menu
// opens the share dialog) or one poll in the poll view, and makes polls as the planning does.
import { createApp, defineComponent, h, ref, type Component } from 'vue'
import { getActivePinia } from 'pinia'
import '@/index.css'
import PollPlanDialog from '@/components/polls/PollPlanDialog.vue'
import PollView from '@/components/polls/PollView.vue'
import { newPoll, sendPoll } from '@/services/polls/pollActions'
import { newSlotId } from '@/services/polls/pollModel'
import { listPolls, loadPoll } from '@/services/polls/pollStorage'
import type { Poll, PollSource } from '@/services/polls/types'
import { installTexts } from '@/texts/i18n'
import TasksView from '@/views/tasks/TasksView.vue'

export { signIn } from '../mail/pageDriver'

function mount(root: Component, dark = false): void {
  document.documentElement.classList.toggle('dark', dark)
  const host = document.createElement('div')
  host.style.cssText = 'position:fixed;inset:0;display:flex'
  document.body.appendChild(host)
  const app = createApp(root)
  app.use(getActivePinia()!)
  installTexts(app)
  app.mount(host)
}

export function mountTasks(dark = false) {
  mount(
    defineComponent(() => () => h('div', { style: 'flex:1;display:flex' }, [h(TasksView)])),
    dark,
  )
  return true
}

/** Sends a poll of two slots to `participants` ({email, internal}); answers it as sent. */
export async function makePoll(
  title: string,
  participants: { email: string; internal: boolean }[],
): Promise<Poll> {
  const draft = newPoll()
  draft.title = title
  draft.slots = [
    { id: newSlotId(), date: '2027-03-01', time: '09:00', endTime: '10:00' },
    { id: newSlotId(), date: '2027-03-02', time: '23:30', endTime: '00:30' },
  ]
  for (const p of participants)
    draft.participants.push({ ...p, name: '', type: 'mandatory', votes: {}, responded: false })
  return sendPoll(draft, new Set())
}

export function mountPlanning(dark = false) {
  mount(
    defineComponent(() => () => h(PollPlanDialog)),
    dark,
  )
  return true
}

export const ownPolls = () => listPolls()
export const readPoll = (source: PollSource) => loadPoll(source)

/** Shows `poll` (read from `source`) in the poll view; its reports are kept in `pollEvents`. */
export function mountPoll(poll: Poll, isOrganizer: boolean, source?: PollSource, dark = false) {
  const events = ref<string[]>([])
  ;(window as unknown as { pollEvents: typeof events }).pollEvents = events
  mount(
    defineComponent(
      () => () =>
        h(PollView, {
          poll,
          isOrganizer,
          source,
          onUpdated: () => events.value.push('updated'),
          onClose: () => events.value.push('close'),
        }),
    ),
    dark,
  )
  return true
}
