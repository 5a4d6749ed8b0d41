// Native events as the calendar's own events, and the calendar's events as native input.
import { parseRruleString } from '@/services/calendar/rrule'
import type { CalendarEvent } from '@/services/calendar/types'
import type { NativeEvent, NativeEventInput } from './eventRecords'

/** The calendar's event of one native event or occurrence; `mailbox` is its pseudo path. */
export function pageEvent(native: NativeEvent): CalendarEvent {
  return {
    uid: native.uid,
    summary: native.title,
    description: native.description,
    location: native.location,
    dtStart: native.start,
    dtEnd: native.end,
    allDay: native.allDay,
    ...(native.rrule ? { recurrence: parseRruleString(native.rrule) } : {}),
    ...(native.recurrenceId ? { recurrenceId: native.recurrenceId } : {}),
    attendees: native.attendees.map((a) => ({ email: a.email, name: a.name })),
    ...(native.organizer ? { organizer: native.organizer } : {}),
    ...(native.status ? { status: native.status } : {}),
    mailbox: native.calendarPath,
    color: native.color,
  }
}

/**
 * What the native side gets for the calendar's event. Files are not sent: an update keeps the
 * files the native event had, which the calendar's own event does not carry.
 */
export function nativeInput(event: CalendarEvent): NativeEventInput {
  return {
    uid: event.uid,
    title: event.summary ?? '',
    start: event.dtStart ?? '',
    end: event.dtEnd || event.dtStart || '',
    allDay: event.allDay ?? false,
    rrule: event.recurrence ?? null,
    location: event.location ?? '',
    description: event.description ?? '',
    attendees: (event.attendees ?? []).map((a) => ({ email: a.email, name: a.name ?? '' })),
    organizer: event.organizer ?? null,
    status: event.status ?? null,
  }
}
