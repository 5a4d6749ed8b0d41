// The date ranges and steps of the calendar's views.
import type { ViewType } from './types'

const DAY_MS = 86_400_000

const startOfDay = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate())
const endOfDay = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate(), 23, 59, 59, 999)
const addDays = (d: Date, n: number) => new Date(d.getFullYear(), d.getMonth(), d.getDate() + n)

/** The day on or before `d` that is weekday `first` (0 = Sunday). */
export function weekStartOf(d: Date, first: number): Date {
  return addDays(startOfDay(d), -((d.getDay() - first + 7) % 7))
}

/** The range a view shows; weeks start on Sunday. */
export function viewRange(view: ViewType, current: Date): { start: Date; end: Date } {
  if (view === 'day') return { start: startOfDay(current), end: endOfDay(current) }
  if (view === 'week') {
    const start = weekStartOf(current, 0)
    return { start, end: endOfDay(addDays(start, 6)) }
  }
  const first = new Date(current.getFullYear(), current.getMonth(), 1)
  const last = new Date(current.getFullYear(), current.getMonth() + 1, 0)
  return { start: weekStartOf(first, 0), end: endOfDay(addDays(last, (6 - last.getDay() + 7) % 7)) }
}

/** The range widened by a week on both sides, as the load asks for it. */
export function widened(range: { start: Date; end: Date }): { start: Date; end: Date } {
  return {
    start: new Date(range.start.getTime() - 7 * DAY_MS),
    end: new Date(range.end.getTime() + 7 * DAY_MS),
  }
}

/** The date one step before (-1) or after (1) in the view. */
export function stepDate(view: ViewType, current: Date, direction: 1 | -1): Date {
  if (view === 'month' || view === 'agenda') {
    const target = new Date(current.getFullYear(), current.getMonth() + direction, 1)
    const lastDay = new Date(target.getFullYear(), target.getMonth() + 1, 0).getDate()
    target.setDate(Math.min(current.getDate(), lastDay))
    return target
  }
  const copy = new Date(current)
  copy.setDate(copy.getDate() + (view === 'week' ? 7 : 1) * direction)
  return copy
}

/** The view a `CalendarView` preference names, or null for none. */
export function viewOfPreference(value: string): ViewType | null {
  const v = value.toLowerCase()
  if (v.startsWith('day') || v === 'daily') return 'day'
  if (v.startsWith('week') || v === 'workweek') return 'week'
  if (v.startsWith('month')) return 'month'
  if (v.startsWith('agenda') || v.startsWith('list')) return 'agenda'
  return null
}
