// Loaded into the page by the calendar tests: signs in with the page's own client, then mounts
// the calendar view as the layout shows it, with the shared confirmation dialog.
import { createApp, defineComponent, h } from 'vue'
import { getActivePinia } from 'pinia'
import '@/index.css'
import type { AccountConfig } from '@/bridge/imap'
import { installTexts } from '@/texts/i18n'
import ConfirmDialog from '@/components/ConfirmDialog.vue'
import { confirmRequest, settle } from '@/stores/confirm'
import { useCalendarStore } from '@/stores/calendar'
import { useImapStore } from '@/stores/imap'
import CalendarView from '@/views/calendar/CalendarView.vue'

export { signIn } from '../mail/pageDriver'

export function mountCalendar(dark = false) {
  document.documentElement.classList.toggle('dark', dark)
  const host = document.createElement('div')
  host.style.cssText = 'position:fixed;inset:0;display:flex'
  document.body.appendChild(host)
  const Root = defineComponent(() => () => {
    const request = confirmRequest.value
    return h('div', { style: 'flex:1;display:flex;min-width:0' }, [
      h(CalendarView),
      request
        ? h(ConfirmDialog, {
            message: request.message,
            okLabel: request.okLabel,
            cancelLabel: request.cancelLabel,
            onSettle: settle,
          })
        : null,
    ])
  })
  const app = createApp(Root)
  app.use(getActivePinia()!)
  installTexts(app)
  app.mount(host)
  return true
}

/** Moves the view to the day `ms` (milliseconds since the epoch) lies in. */
export async function showDay(ms: number) {
  await useCalendarStore().setCurrentDate(new Date(ms))
  return true
}

/** The events the store holds: uid, summary, start and sequence. */
export function listedEvents() {
  return useCalendarStore().events.map((e) => ({
    uid: e.uid,
    itemUID: e.itemUID,
    summary: e.summary,
    dtStart: e.dtStart,
    sequence: e.sequence,
  }))
}

export const storeError = () => useCalendarStore().error

/** Gives the page the standard accounts the native side would list. */
export function useAccounts(accounts: AccountConfig[]) {
  useImapStore().accounts = accounts
  return true
}
