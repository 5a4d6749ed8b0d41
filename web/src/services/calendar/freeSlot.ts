// The start a new event gets: the first quarter hour of the working day free of timed events.
import type { CalendarEvent } from './types'
import { parseVEXMODate } from './dates'

const QUARTER_MS = 15 * 60_000

export interface WorkingDay {
  /** Seconds after midnight. */
  start: number
  end: number
}

function busy(events: readonly CalendarEvent[]): { from: number; to: number }[] {
  return events
    .filter((e) => !e.allDay && e.dtStart)
    .map((e) => ({
      from: parseVEXMODate(e.dtStart).getTime(),
      to: parseVEXMODate(e.dtEnd || e.dtStart).getTime(),
    }))
}

/** The start of the first free slot of `day` for `minutes`; when none fits, the first candidate. */
export function firstFreeSlot(
  day: Date,
  minutes: number,
  events: readonly CalendarEvent[],
  work: WorkingDay,
  now = new Date(),
): Date {
  const midnight = new Date(day.getFullYear(), day.getMonth(), day.getDate())
  const dayStart = new Date(midnight.getTime() + work.start * 1000)
  const dayEnd = new Date(midnight.getTime() + work.end * 1000)
  let first = dayStart.getTime()
  const today = now.toDateString() === midnight.toDateString()
  if (today && now.getTime() > first) {
    const sinceMidnight = now.getTime() - midnight.getTime()
    first = midnight.getTime() + Math.ceil(sinceMidnight / QUARTER_MS) * QUARTER_MS
  }
  const length = minutes * 60_000
  const taken = busy(events)
  for (let at = first; at + length <= dayEnd.getTime(); at += QUARTER_MS) {
    if (!taken.some((b) => b.from < at + length && b.to > at)) return new Date(at)
  }
  return new Date(first)
}
