// The native calendars of the standard accounts as the calendar lists them.
import type { CalendarInfo } from '@/bridge/caldav'
import { calendarColor } from './calendarColor'
import { calendarKey } from './enabledCalendars'
import { caldavPath } from './paths'

export interface NativeCalendar {
  /** "<accountId>|<calendarId>", the key of the enabled set. */
  key: string
  /** "__caldav__/<accountId>/<calendarId>", the calendar's folder path in the page. */
  path: string
  accountId: string
  /** The native id: the calendar's collection URL. */
  calId: string
  /** "<calendar name> (<account name>)". */
  name: string
  /** Normalised CSS colour; null when the server gave none. */
  color: string | null
  accountName: string
  writable: boolean
  enabled: boolean
}

export function nativeCalendar(
  accountId: string,
  accountName: string,
  info: CalendarInfo,
  enabled: Set<string>,
): NativeCalendar {
  const key = calendarKey(accountId, info.id)
  return {
    key,
    path: caldavPath(accountId, info.id),
    accountId,
    calId: info.id,
    name: `${info.name} (${accountName})`,
    color: calendarColor(info.color),
    accountName,
    writable: info.writable,
    enabled: enabled.has(key),
  }
}
