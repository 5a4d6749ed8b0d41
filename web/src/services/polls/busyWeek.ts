// The week beside a poll's slots: the user's own busy hours from 07 to 19, Monday to Sunday.
import { parseVEXMODate } from '@/services/calendar/dates'
import type { CalendarEvent } from '@/services/calendar/types'

export const BUSY_HOURS: readonly number[] = Array.from({ length: 13 }, (_, i) => 7 + i)

const pad = (n: number) => String(n).padStart(2, '0')

/** A date as year-month-day with dashes, as a slot keeps it. */
export const slotDate = (d: Date) =>
  `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`

/** The Monday 00:00 of the week `date` lies in, moved by `weeks`. */
export function mondayOf(date: Date, weeks = 0): Date {
  const back = (date.getDay() + 6) % 7
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() - back + 7 * weeks)
}

/** The seven days from `monday`. */
export const weekDays = (monday: Date): Date[] =>
  Array.from(
    { length: 7 },
    (_, i) => new Date(monday.getFullYear(), monday.getMonth(), monday.getDate() + i),
  )

/** "<slot date> <hour>", the key of one cell. */
export const cellKey = (date: string, hour: number) => `${date} ${hour}`

/**
 * The busy cells of the events: an event makes busy, on the day it starts, every hour from its
 * start hour up to its end hour, the end hour too when the end has minutes. An end on a later day
 * keeps the rest of the start day busy. All-day events hold no hours.
 */
export function busyCells(events: readonly CalendarEvent[]): Map<string, string[]> {
  const cells = new Map<string, string[]>()
  for (const e of events) {
    if (e.allDay || !e.dtStart) continue
    const start = parseVEXMODate(e.dtStart)
    const end = parseVEXMODate(e.dtEnd || e.dtStart)
    const sameDay = end.toDateString() === start.toDateString()
    const last = sameDay ? end.getHours() - (end.getMinutes() > 0 ? 0 : 1) : 23
    const day = slotDate(start)
    for (let hour = start.getHours(); hour <= Math.max(last, start.getHours()); hour += 1) {
      const key = cellKey(day, hour)
      cells.set(key, [...(cells.get(key) ?? []), e.summary || ''])
    }
  }
  return cells
}
