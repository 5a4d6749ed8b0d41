// The span of time whose native events are fetched: the calendar's view range around its current
// date, with weeks starting on the user's `WeekStart`, widened by 7 days on both sides and written
// in UTC as the native side reads it.
export type CalendarViewType = 'month' | 'week' | 'day' | 'agenda'

const DAY_NAMES = ['sun', 'mon', 'tue', 'wed', 'thu', 'fri', 'sat']
const WIDEN_DAYS = 7

/** The first day of the week from the preference's first three letters; Monday when unknown. */
export function weekStartDay(pref: string | null | undefined): number {
  const day = DAY_NAMES.indexOf((pref ?? '').slice(0, 3).toLowerCase())
  return day === -1 ? 1 : day
}

const addDays = (d: Date, days: number) =>
  new Date(d.getFullYear(), d.getMonth(), d.getDate() + days)

function weekStartBefore(d: Date, weekStart: number): Date {
  return addDays(d, -((d.getDay() - weekStart + 7) % 7))
}

/** The local view range [start, end) of the view around `date`. */
export function viewRange(
  date: Date,
  viewType: CalendarViewType,
  weekStart: number,
): { start: Date; end: Date } {
  const day = new Date(date.getFullYear(), date.getMonth(), date.getDate())
  switch (viewType) {
    case 'day':
      return { start: day, end: addDays(day, 1) }
    case 'week': {
      const start = weekStartBefore(day, weekStart)
      return { start, end: addDays(start, 7) }
    }
    default: {
      const first = new Date(day.getFullYear(), day.getMonth(), 1)
      const next = new Date(day.getFullYear(), day.getMonth() + 1, 1)
      const start = weekStartBefore(first, weekStart)
      const lastWeek = weekStartBefore(addDays(next, -1), weekStart)
      return { start, end: addDays(lastWeek, 7) }
    }
  }
}

const two = (n: number) => String(n).padStart(2, '0')

/** A moment as "YYYYMMDDTHHMMSSZ". */
export function utcCompact(d: Date): string {
  return (
    `${d.getUTCFullYear()}${two(d.getUTCMonth() + 1)}${two(d.getUTCDate())}` +
    `T${two(d.getUTCHours())}${two(d.getUTCMinutes())}${two(d.getUTCSeconds())}Z`
  )
}

/** The fetched range of the view around `date`: the view range and 7 days either side, in UTC. */
export function fetchRange(
  date: Date,
  viewType: CalendarViewType,
  weekStart: number,
): { from: string; to: string } {
  const { start, end } = viewRange(date, viewType, weekStart)
  return {
    from: utcCompact(addDays(start, -WIDEN_DAYS)),
    to: utcCompact(addDays(end, WIDEN_DAYS)),
  }
}
