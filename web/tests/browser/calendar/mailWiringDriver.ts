// Loaded into the page by the tests of the mail view's calendar wiring: the mail view as the
// mail view tests mount it, and what the calendar store holds.
import { flatCalendars } from '@/services/calendar/folders'
import { useCalendarStore } from '@/stores/calendar'

export { signIn } from '../mail/pageDriver'
export { mountView } from '../mailview/viewDriver'

/** The events the calendar store holds: uid, summary and busy status. */
export function calendarEvents() {
  return useCalendarStore().events.map((e) => ({
    uid: e.uid,
    summary: e.summary,
    busyStatus: e.busyStatus,
  }))
}

/** The paths of the calendars the store lists, shared ones included. */
export function calendarPaths() {
  return flatCalendars(useCalendarStore().availableCalendars).map((c) => c.path)
}

export { mountCalendar } from './calendarDriver'
