import { describe, expect, it } from 'vitest'
import { nativeRule } from '@/services/caldav/recurrenceRule'

describe('the rule sent to the native side', () => {
  it.each([
    [{ frequency: 'weekly' }, 'FREQ=WEEKLY'],
    [{ frequency: 'DAILY', interval: 1, count: 5 }, 'FREQ=DAILY;COUNT=5'],
    [{ frequency: 'DAILY', interval: 3 }, 'FREQ=DAILY;INTERVAL=3'],
    [{ frequency: 'DAILY', until: '20260131T235959' }, 'FREQ=DAILY;UNTIL=20260131T235959Z'],
    [{ frequency: 'DAILY', until: '20260131T235959Z' }, 'FREQ=DAILY;UNTIL=20260131T235959Z'],
    [{ frequency: 'DAILY', until: '20260131' }, 'FREQ=DAILY;UNTIL=20260131'],
    [
      { frequency: 'MONTHLY', byDay: ['MO', 'TU'], bySetPos: [-1], wkst: 'SU' },
      'FREQ=MONTHLY;BYDAY=MO,TU;BYSETPOS=-1;WKST=SU',
    ],
    [
      { frequency: 'YEARLY', byMonth: 3, byMonthDay: [1, 15] },
      'FREQ=YEARLY;BYMONTHDAY=1,15;BYMONTH=3',
    ],
    [{ frequency: '', count: 3 }, null],
    [{}, null],
    ['FREQ=WEEKLY;WKST=MO;BYDAY=FR', 'FREQ=WEEKLY;WKST=MO;BYDAY=FR'],
    ['', null],
    [null, null],
  ])('%j → %s', (rule, text) => {
    expect(nativeRule(rule)).toBe(text)
  })

  it('writes the native order whatever order the rule was built in', () => {
    // the server's order (FREQ, COUNT, UNTIL, INTERVAL, …, WKST, BYSETPOS) and its reverse
    const serverOrder = {
      frequency: 'MONTHLY',
      count: 4,
      until: '20261231T120000',
      interval: 2,
      byDay: ['MO'],
      byMonthDay: [1],
      byMonth: [6],
      wkst: 'MO',
      bySetPos: [1],
    }
    const reversed = Object.fromEntries(Object.entries(serverOrder).reverse())
    const expected =
      'FREQ=MONTHLY;INTERVAL=2;COUNT=4;UNTIL=20261231T120000Z;BYDAY=MO;BYMONTHDAY=1;BYMONTH=6;' +
      'BYSETPOS=1;WKST=MO'
    expect(nativeRule(serverOrder)).toBe(expected)
    expect(nativeRule(reversed)).toBe(expected)
  })
})
