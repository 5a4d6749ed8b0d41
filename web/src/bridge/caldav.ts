// One wrapper per native CalDAV call. Inside the desktop program they are the `caldav_*` commands;
// in a browser the same requests go to the local loopback service (`caldavLoopback.ts`).
import type { CalendarEventRecord, CalendarInfo } from './caldavTypes'
import { loopbackRequests as loop, sendLoopback } from './caldavLoopback'
import { host } from './host'
import { invoke } from './native'

export type * from './caldavTypes'

/** The account's calendars; the empty list for an account without a CalDAV URL. */
export const listCalendars = (accountId: string): Promise<CalendarInfo[]> =>
  host().native
    ? invoke('caldav_get_calendars', { accountId })
    : sendLoopback(loop.listCalendars(accountId))

/** The events and occurrences of one calendar in [from, to): UTC times "YYYYMMDDTHHMMSSZ". */
export const listEvents = (
  accountId: string,
  calendarId: string,
  from: string,
  to: string,
): Promise<CalendarEventRecord[]> =>
  host().native
    ? invoke('caldav_get_events', { accountId, calendarId, from, to })
    : sendLoopback(loop.listEvents(accountId, calendarId, from, to))

/** Stores a new event; answers its uid (a new one when the event had none). */
export const createEvent = (
  accountId: string,
  calendarId: string,
  event: CalendarEventRecord,
): Promise<string> =>
  host().native
    ? invoke('caldav_create_event', { accountId, calendarId, event })
    : sendLoopback(loop.createEvent(accountId, calendarId, event))

/** Writes the event over the stored one of that uid (the version its `etag` names, when given). */
export const updateEvent = (
  accountId: string,
  calendarId: string,
  uid: string,
  event: CalendarEventRecord,
): Promise<null> =>
  host().native
    ? invoke('caldav_update_event', { accountId, calendarId, uid, event })
    : sendLoopback(loop.updateEvent(accountId, calendarId, uid, event))

/** Removes the event of that uid, only in the version `etag` names when one is given. */
export const deleteEvent = (
  accountId: string,
  calendarId: string,
  uid: string,
  etag?: string,
): Promise<null> =>
  host().native
    ? invoke('caldav_delete_event', { accountId, calendarId, uid, ...(etag ? { etag } : {}) })
    : sendLoopback(loop.deleteEvent(accountId, calendarId, uid))
