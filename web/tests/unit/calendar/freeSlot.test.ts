import { describe, expect, it } from 'vitest'
import { firstFreeSlot } from '@/services/calendar/freeSlot'

const WORK = { start: 32400, end: 61200 }
const day = new Date(2026, 2, 10)
const at = (h: number, m: number) => new Date(2026, 2, 10, h, m)
const timed = (from: string, to: string) => ({
  uid: from,
  dtStart: `20260310T${from}00`,
  dtEnd: `20260310T${to}00`,
})

describe('the first free slot', () => {
  it.each([
    ['today at 10:07 with no events', [], at(10, 7), at(10, 15)],
    ['another day', [], at(7, 0), at(9, 0)],
    ['after a morning meeting', [timed('0900', '1030')], at(7, 0), at(10, 30)],
    ['a full day takes the first candidate', [timed('0900', '1700')], at(7, 0), at(9, 0)],
    [
      'all-day events do not count',
      [{ uid: 'a', allDay: true, dtStart: '20260310', dtEnd: '20260310' }],
      at(8, 0),
      at(9, 0),
    ],
  ])('%s', (_name, events, now, expected) => {
    expect(firstFreeSlot(day, 60, events, WORK, now)).toEqual(expected)
  })

  it('moves "another day" off today', () => {
    expect(firstFreeSlot(new Date(2026, 2, 11), 60, [], WORK, at(10, 7))).toEqual(
      new Date(2026, 2, 11, 9, 0),
    )
  })
})
