// The calendar grid's settings read from the user's preferences.
import type { PrefValue } from '@/services/prefs/prefsAnswer'
import { parseWorkDays } from '@/services/settings/workDays'

const two = (n: number) => String(n).padStart(2, '0')
const DEFAULT_SLOT = '00:30:00'

/** The slot length of `CalendarTimeSlice`: minutes, with "h" hours and with "m" minutes (as the
 * settings store "15m"); empty, unreadable, not positive or above 240 minutes: 30 minutes. */
export function slotDuration(value: string): string {
  const text = value.trim().toLowerCase()
  const match = /^(\d+(?:\.\d+)?)\s*([hm]?)$/.exec(text)
  if (!match) return DEFAULT_SLOT
  const minutes = Number(match[1]) * (match[2] === 'h' ? 60 : 1)
  if (!Number.isInteger(minutes) || minutes <= 0 || minutes > 240) return DEFAULT_SLOT
  return `${two(Math.floor(minutes / 60))}:${two(minutes % 60)}:00`
}

/** Seconds after midnight (0 to 86400) as "HH:MM:SS", else the fallback. */
export function timeOfDay(value: string, fallback: string): string {
  if (!/^\d+$/.test(value.trim())) return fallback
  const seconds = Number(value)
  if (seconds > 86400) return fallback
  const h = Math.floor(seconds / 3600)
  const m = Math.floor((seconds % 3600) / 60)
  return `${two(h)}:${two(m)}:${two(seconds % 60)}`
}

const DAY_CODES = ['sun', 'mon', 'tue', 'wed', 'thu', 'fri', 'sat']

/** The weekday a `WeekStart` names by its first three letters (0 = Sunday), else the fallback. */
export function weekStartDay(value: string, fallback: number): number {
  const index = DAY_CODES.indexOf(value.trim().slice(0, 3).toLowerCase())
  return index < 0 ? fallback : index
}

/** The work days (0 = Sunday) of `WorkDays`, Monday to Friday when none is recognised. */
export function workDayNumbers(value: PrefValue | undefined): number[] {
  const days = parseWorkDays(value).map((code) => DAY_CODES.indexOf(code.toLowerCase()))
  return days.length > 0 ? days : [1, 2, 3, 4, 5]
}
