import { describe, expect, it } from 'vitest'
import { paintEvent } from '@/services/calendar/painting'
import {
  slotDuration,
  timeOfDay,
  weekStartDay,
  workDayNumbers,
} from '@/services/calendar/gridPrefs'
import { buildRruleString, parseRruleString } from '@/services/calendar/rrule'
import { assignColorIndex, colorAt, PALETTE } from '@/services/calendar/colours'
import { formatVEXMODate, parseVEXMODate } from '@/services/calendar/dates'
import { stepDate, viewOfPreference, viewRange } from '@/services/calendar/viewRange'
import { calendarPrefsXml, parseCalendarPrefs } from '@/services/calendar/calendarPrefs'

describe('recurrence rules', () => {
  const full = {
    frequency: 'MONTHLY',
    count: 5,
    until: '20261231T235959',
    interval: 2,
    byDay: ['MO', '-1FR'],
    byMonthDay: [1, 15],
    byMonth: [3, 6],
    wkst: 'SU',
    bySetPos: [-1],
  }

  it('writes the parts in the server order', () => {
    expect(buildRruleString(full)).toBe(
      'FREQ=MONTHLY;COUNT=5;UNTIL=20261231T235959;INTERVAL=2;BYDAY=MO,-1FR;BYMONTHDAY=1,15;' +
        'BYMONTH=3,6;WKST=SU;BYSETPOS=-1',
    )
  })

  it('reads a rule in either order to the same recurrence', () => {
    const shuffled =
      'BYSETPOS=-1;WKST=SU;BYMONTH=3,6;BYMONTHDAY=1,15;BYDAY=MO,-1FR;INTERVAL=2;' +
      'UNTIL=20261231T235959;COUNT=5;FREQ=MONTHLY;X-NAME=1'
    expect(parseRruleString(shuffled)).toEqual(full)
    expect(parseRruleString(buildRruleString(full))).toEqual(full)
  })

  it.each([
    [{}, ''],
    [{ frequency: 'DAILY', interval: 1 }, 'FREQ=DAILY'],
    [{ frequency: 'YEARLY', byDay: [] }, 'FREQ=YEARLY'],
  ])('writes %j as %j', (rule, text) => {
    expect(buildRruleString(rule)).toBe(text)
  })
})

describe('compact dates', () => {
  it.each([
    ['20260105T101500', new Date(2026, 0, 5, 10, 15, 0)],
    ['20260105T101500Z', new Date(Date.UTC(2026, 0, 5, 10, 15, 0))],
    ['20260105101500', new Date(2026, 0, 5, 10, 15, 0)],
    ['2026-01-05', new Date(2026, 0, 5)],
    ['20260105', new Date(2026, 0, 5)],
  ])('reads %s', (text, expected) => {
    expect(parseVEXMODate(text).getTime()).toBe(expected.getTime())
  })

  it('writes local time without "Z"', () => {
    expect(formatVEXMODate(new Date(2026, 11, 31, 23, 5, 9))).toBe('20261231T230509')
  })
})

describe('calendar colours', () => {
  it('gives the 16th calendar its position modulo 15', () => {
    const paths = Array.from({ length: 17 }, (_, i) => `Cal${i}`)
    const assigned = new Map<string, number>()
    const indexes = paths.map((p) => assignColorIndex(assigned, p, paths))
    expect(indexes.slice(0, 15)).toEqual([...PALETTE.keys()])
    expect(indexes.slice(15)).toEqual([0, 1])
    expect(assignColorIndex(assigned, 'unlisted', paths)).toBe(0)
    expect(colorAt(99)).toBe('#00C7BB')
  })

  it('takes the lowest free index after stored ones', () => {
    const assigned = new Map([
      ['A', 0],
      ['B', 2],
    ])
    expect(assignColorIndex(assigned, 'C', [])).toBe(1)
    expect(assignColorIndex(assigned, 'A', [])).toBe(0)
  })

  it('keeps colours and selection in the preference element', () => {
    const xml = calendarPrefsXml([
      { path: 'Work & "fun"', color: 3, selected: true },
      { path: 'Calendar', color: 0, selected: false },
    ])
    expect(xml).toBe(
      '<CalendarMailboxes><calendar name="Work &amp; &quot;fun&quot;" color="3" selected="1"/>' +
        '<calendar name="Calendar" color="0" selected="0"/></CalendarMailboxes>',
    )
    expect(
      parseCalendarPrefs({
        _tagName: 'CalendarMailboxes',
        _children: [
          { _tagName: 'calendar', name: 'A', color: 'x', selected: 'true' },
          { _tagName: 'calendar', name: 'B', color: '4', selected: '0' },
        ],
      }),
    ).toEqual([
      { path: 'A', color: 0, selected: true },
      { path: 'B', color: 4, selected: false },
    ])
  })
})

describe('grid settings', () => {
  it.each([
    ['2h', '02:00:00'],
    ['300', '00:30:00'],
    ['15', '00:15:00'],
    ['15m', '00:15:00'],
    ['1h', '01:00:00'],
    ['240', '04:00:00'],
    ['0', '00:30:00'],
    ['', '00:30:00'],
    ['abc', '00:30:00'],
    ['90', '01:30:00'],
  ])('slice %j is %s', (value, expected) => {
    expect(slotDuration(value)).toBe(expected)
  })

  it.each([
    ['28800', '06:00:00', '08:00:00'],
    ['64800', '20:00:00', '18:00:00'],
    ['90000', '06:00:00', '06:00:00'],
    ['', '20:00:00', '20:00:00'],
    ['86400', '20:00:00', '24:00:00'],
  ])('work-day time %j', (value, fallback, expected) => {
    expect(timeOfDay(value, fallback)).toBe(expected)
  })

  it('reads week start and work days', () => {
    expect(weekStartDay('Sunday', 1)).toBe(0)
    expect(weekStartDay('', 1)).toBe(1)
    expect(weekStartDay('xyz', 0)).toBe(0)
    expect(workDayNumbers('Mon, Wed Sat')).toEqual([1, 3, 6])
    expect(
      workDayNumbers({ _tagName: 'WorkDays', _children: [{ _tagName: 'day', _text: 'Sun' }] }),
    ).toEqual([0])
    expect(workDayNumbers('nothing')).toEqual([1, 2, 3, 4, 5])
  })
})

describe('view ranges', () => {
  it.each([
    ['Daily', 'day'],
    ['dayview', 'day'],
    ['Weekly', 'week'],
    ['workweek', 'week'],
    ['Monthly', 'month'],
    ['AgendaList', 'agenda'],
    ['list', 'agenda'],
    ['other', null],
  ])('preference %s is %s', (value, view) => {
    expect(viewOfPreference(value)).toBe(view)
  })

  it('spans whole weeks from Sunday', () => {
    const month = viewRange('month', new Date(2026, 0, 15))
    expect(month.start).toEqual(new Date(2025, 11, 28))
    expect(month.end).toEqual(new Date(2026, 0, 31, 23, 59, 59, 999))
    const week = viewRange('week', new Date(2026, 0, 15))
    expect(week.start).toEqual(new Date(2026, 0, 11))
    expect(week.end).toEqual(new Date(2026, 0, 17, 23, 59, 59, 999))
  })

  it('steps a month without overflowing short months', () => {
    expect(stepDate('month', new Date(2026, 0, 31), 1)).toEqual(new Date(2026, 1, 28))
    expect(stepDate('week', new Date(2026, 0, 31), -1)).toEqual(new Date(2026, 0, 24))
  })
})

describe('painting', () => {
  const now = new Date(2026, 2, 10, 12, 0)
  const base = { uid: 'u', color: '#00809B', dtStart: '20260311T100000' }
  it.each([
    [
      'a tentative invitation tomorrow',
      { busyStatus: 'TENTATIVE', summary: 'Review' },
      {
        title: '❓ Review',
        backgroundColor: '#f59e0b22',
        borderColor: '#f59e0b',
        textColor: '#92400e',
        classNames: ['fc-needs-action'],
      },
    ],
    [
      'the same invitation a day ago',
      { busyStatus: 'TENTATIVE', summary: 'Review', dtStart: '20260309T100000' },
      {
        title: 'Review',
        backgroundColor: '#00809B20',
        borderColor: '#00809B',
        textColor: '#00809B',
        classNames: [],
      },
    ],
    [
      'a tentative event the user organises',
      { busyStatus: 'TENTATIVE', userIsOrganizer: true, summary: 'Mine' },
      { title: 'Mine' },
    ],
    [
      'a series',
      { recurrence: { frequency: 'WEEKLY' }, summary: 'Stand-up' },
      { title: '↻ Stand-up' },
    ],
    [
      'a birthday',
      { recurrence: { frequency: 'YEARLY' }, summary: "Eva's Geburtstag" },
      { title: "🎂 Eva's Geburtstag" },
    ],
    ['no summary', { summary: '' }, { title: 'Untitled' }],
  ])('%s', (_name, fields, expected) => {
    expect(paintEvent({ ...base, ...fields }, '#000000', now)).toMatchObject(expected)
  })
})
