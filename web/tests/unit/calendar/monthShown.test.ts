import { describe, expect, it } from 'vitest'
import { eventsPerDay, monthSelection, type TimedItem } from '@/views/calendar/monthShown'

const at = (day: number, hour: number, minute = 0) => new Date(2026, 0, day, hour, minute)
const timed = (title: string, day: number, hour: number, hours = 1): TimedItem => ({
  title,
  start: at(day, hour),
  end: at(day, hour + hours),
  allDay: false,
})
const allDay = (title: string, day: number, days = 1): TimedItem => ({
  title,
  start: at(day, 0),
  end: at(day + days, 0),
  allDay: true,
})
const FROM = at(1, 0)
const TILL = at(8, 0)
const titles = (items: TimedItem[], shown: number[]) => shown.map((i) => items[i]!.title)

describe("the month's days", () => {
  it('shows per day the first that fit in the grid order and counts the rest', () => {
    const items = [
      timed('late', 5, 16),
      timed('b-nine', 5, 9),
      timed('a-nine', 5, 9),
      timed('long-nine', 5, 9, 3),
      allDay('holiday', 5),
      timed('other day', 6, 9),
      timed('outside', 9, 9),
    ]
    const { shown, more } = monthSelection(items, FROM, TILL, 3)
    expect(titles(items, shown)).toEqual(['holiday', 'long-nine', 'a-nine', 'other day'])
    expect([...more.values()]).toEqual([{ day: at(5, 0), hidden: 2 }])
  })

  it('a span is drawn while one of its days has room, and counted on the full ones', () => {
    const items = [
      timed('first', 2, 8),
      timed('second', 3, 8),
      allDay('trip', 2, 3),
      timed('third', 2, 9),
    ]
    const { shown, more } = monthSelection(items, FROM, TILL, 1)
    // the trip starts first: it takes days 2 to 4, so the events of days 2 and 3 wait
    expect(titles(items, shown)).toEqual(['trip'])
    expect([...more.values()].map((m) => [m.day.getDate(), m.hidden])).toEqual([
      [2, 2],
      [3, 1],
    ])
  })

  it('an event ending at midnight does not take the next day', () => {
    const items = [
      { title: 'evening', start: at(2, 22), end: at(3, 0), allDay: false },
      timed('morning', 3, 8),
    ]
    expect(titles(items, monthSelection(items, FROM, TILL, 1).shown)).toEqual([
      'evening',
      'morning',
    ])
  })

  it.each([
    [800, 3],
    [480, 1],
    [200, 1],
    [1200, 6],
  ])('a grid %i pixels high shows %i events a day', (height, count) => {
    expect(eventsPerDay(height)).toBe(count)
  })
})
