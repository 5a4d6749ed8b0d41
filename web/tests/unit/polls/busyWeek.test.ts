import { describe, expect, it } from 'vitest'
import { busyCells, mondayOf, slotDate } from '@/services/polls/busyWeek'

describe("the planner's week", () => {
  it.each([
    [new Date(2026, 0, 7, 15), 0, '2026-01-05'],
    [new Date(2026, 0, 5, 0, 0), 0, '2026-01-05'],
    [new Date(2026, 0, 11, 23), 0, '2026-01-05'],
    [new Date(2026, 0, 11, 23), 1, '2026-01-12'],
    [new Date(2026, 0, 1), -1, '2025-12-22'],
  ])('%s moved %i weeks starts on %s', (date, weeks, monday) => {
    expect(slotDate(mondayOf(date, weeks))).toBe(monday)
  })

  it.each([
    ['09:00-10:00 holds 9 only', '20260105T090000', '20260105T100000', [9]],
    ['09:30-10:15 holds 9 and 10', '20260105T093000', '20260105T101500', [9, 10]],
    ['an instant holds its hour', '20260105T090000', '20260105T090000', [9]],
    [
      'an end on the next day holds the rest of the day',
      '20260105T220000',
      '20260106T010000',
      [22, 23],
    ],
  ])('%s', (_what, dtStart, dtEnd, hours) => {
    const cells = busyCells([{ uid: 'a', summary: 'Busy', dtStart, dtEnd }])
    expect([...cells.keys()]).toEqual(hours.map((h) => `2026-01-05 ${h}`))
  })

  it('lists every event of an hour and leaves all-day events out', () => {
    const cells = busyCells([
      { uid: 'a', summary: 'Review', dtStart: '20260105T090000', dtEnd: '20260105T100000' },
      { uid: 'b', summary: 'Call', dtStart: '20260105T093000', dtEnd: '20260105T094500' },
      { uid: 'c', summary: 'Holiday', dtStart: '20260105', dtEnd: '20260105', allDay: true },
    ])
    expect(Object.fromEntries(cells)).toEqual({ '2026-01-05 9': ['Review', 'Call'] })
  })
})
