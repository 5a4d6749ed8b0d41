// The header's title of the shown range and the sidebar's month, in the page's language.
import { weekStartOf } from '@/services/calendar/viewRange'
import type { ViewType } from '@/services/calendar/types'
import { dateLocale } from '@/texts/dateFormats'
import { currentLocale } from '@/texts/i18n'

const locale = () => dateLocale(currentLocale.value, globalThis.navigator?.language)
const format = (d: Date, options: Intl.DateTimeFormatOptions) =>
  new Intl.DateTimeFormat(locale(), options).format(d)

export const monthTitle = (d: Date): string => format(d, { month: 'long', year: 'numeric' })

export function viewTitle(view: ViewType, current: Date, weekStart: number): string {
  if (view === 'day') {
    return format(current, { weekday: 'long', month: 'long', day: 'numeric', year: 'numeric' })
  }
  if (view !== 'week') return monthTitle(current)
  const first = weekStartOf(current, weekStart)
  const last = new Date(first.getFullYear(), first.getMonth(), first.getDate() + 6)
  if (first.getMonth() === last.getMonth()) {
    return `${format(first, { month: 'long', day: 'numeric' })} - ${last.getDate()}, ${last.getFullYear()}`
  }
  return `${format(first, { month: 'short', day: 'numeric' })} - ${format(last, { month: 'short', day: 'numeric', year: 'numeric' })}`
}

/** The one-letter day names from the week start on. */
export function weekdayLetters(weekStart: number): string[] {
  const sunday = new Date(2023, 0, 1)
  return Array.from({ length: 7 }, (_, i) =>
    format(new Date(2023, 0, sunday.getDate() + ((weekStart + i) % 7)), { weekday: 'narrow' }),
  )
}

/** The days of the month overview: whole weeks from the week start. */
export function monthDays(current: Date, weekStart: number): Date[] {
  const first = weekStartOf(new Date(current.getFullYear(), current.getMonth(), 1), weekStart)
  const lastOfMonth = new Date(current.getFullYear(), current.getMonth() + 1, 0)
  const days: Date[] = []
  for (let d = first; d <= lastOfMonth || days.length % 7 !== 0; ) {
    days.push(d)
    d = new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1)
  }
  return days
}
