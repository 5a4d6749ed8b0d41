// What the month grid shows of each day: the first events that fit, in the grid's own order, and
// for a day with more a count for its "more" entry. The grid library lays out every event it is
// given, hidden or not; giving it only these keeps a full month quick to draw.

export interface TimedItem {
  start: Date
  end: Date
  allDay: boolean
  title: string
}

/** The grid's order within a day: start, longer first, all-day first, title. */
export const GRID_ORDER = ['start', '-duration', 'allDay', 'title'] as const

function compare(a: TimedItem, b: TimedItem): number {
  return (
    a.start.getTime() - b.start.getTime() ||
    b.end.getTime() - b.start.getTime() - (a.end.getTime() - a.start.getTime()) ||
    Number(b.allDay) - Number(a.allDay) ||
    a.title.localeCompare(b.title)
  )
}

const midnight = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate())

/** The local days an item covers within [from, till): an end at midnight ends the day before. */
function daysOf(item: TimedItem, from: Date, till: Date): Date[] {
  const first = midnight(item.start < from ? from : item.start)
  const endsAt = item.end > item.start ? item.end : item.start
  const lastDay = midnight(new Date(endsAt.getTime() - (item.end > item.start ? 1 : 0)))
  const days: Date[] = []
  for (
    let d = first;
    d <= lastDay && d < till;
    d = new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1)
  ) {
    days.push(d)
  }
  return days
}

export interface MonthSelection {
  /** Indexes of the items to draw, in the grid's order. */
  shown: number[]
  /** Per day (local midnight, ms) that holds more than it shows: the day and the hidden count. */
  more: Map<number, { day: Date; hidden: number }>
}

/**
 * The items each day of [from, till) shows, at most `perDay` a day: an item is drawn when one of
 * its days still has room; every day counts the items it could not show.
 */
export function monthSelection(
  items: readonly TimedItem[],
  from: Date,
  till: Date,
  perDay: number,
): MonthSelection {
  const order = items
    .map((item, index) => ({ item, index }))
    .filter(({ item }) => item.start < till && (item.end > from || item.start >= from))
    .sort((a, b) => compare(a.item, b.item))
  const used = new Map<number, number>()
  const more = new Map<number, { day: Date; hidden: number }>()
  const shown: number[] = []
  for (const { item, index } of order) {
    const days = daysOf(item, from, till)
    if (days.some((d) => (used.get(d.getTime()) ?? 0) < perDay)) {
      shown.push(index)
      for (const d of days) used.set(d.getTime(), (used.get(d.getTime()) ?? 0) + 1)
    } else {
      for (const d of days) {
        const entry = more.get(d.getTime()) ?? { day: d, hidden: 0 }
        entry.hidden += 1
        more.set(d.getTime(), entry)
      }
    }
  }
  return { shown, more }
}

// The month grid's measures (pixels): a week row holds the day number and the events, one line
// each, and the "more" entry takes a line of its own.
const HEADER_PX = 30
const DAY_NUMBER_PX = 26
const EVENT_LINE_PX = 22

/** How many events a day of a six-week month shows in a grid `height` pixels high (at least 1). */
export function eventsPerDay(height: number): number {
  const row = (height - HEADER_PX) / 6
  return Math.max(1, Math.floor((row - DAY_NUMBER_PX - EVENT_LINE_PX) / EVENT_LINE_PX))
}
