// Loaded into the page by the calendar tests: signs in with the page's own client, then mounts
// the calendar view as the layout shows it, with the shared confirmation dialog.
import { mountWithConfirm } from '../support/mountInPage'
import '@/index.css'
import type { AccountConfig } from '@/bridge/imap'
import { startReminders } from '@/services/notify/reminders'
import { updateCachedPref } from '@/services/prefs/serverPrefs'
import { useCalendarStore } from '@/stores/calendar'
import { useImapStore } from '@/stores/imap'
import CalendarView from '@/views/calendar/CalendarView.vue'

export { signIn } from '../mail/pageDriver'

export function mountCalendar(dark = false) {
  document.documentElement.classList.toggle('dark', dark)
  return mountWithConfirm(CalendarView)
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

/** Starts the reminders with a lead of `minutes` and loads the month's events, as the layout does
 * at start. */
export async function followReminders(minutes: string) {
  updateCachedPref('EventReminderMinutes', minutes)
  startReminders()
  await useCalendarStore().loadEvents()
  return true
}
