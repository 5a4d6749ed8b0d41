import { describe, expect, it } from 'vitest'
import {
  blankForm,
  chosenStart,
  eventOfForm,
  formOfEvent,
  type EventForm,
} from '@/views/calendar/eventForm'

const form = (fields: Partial<EventForm>): EventForm => ({
  ...blankForm(new Date(2026, 2, 10, 10, 15), 60, 'Calendar'),
  title: 'Review',
  ...fields,
})

describe('the event of the editor', () => {
  it.each([
    ['no series', {}, undefined],
    [
      'weekly with days and an interval',
      { frequency: 'WEEKLY', interval: 2, byDay: ['MO', 'TH'] },
      { frequency: 'WEEKLY', interval: 2, byDay: ['MO', 'TH'] },
    ],
    [
      'daily ending after a count',
      { frequency: 'DAILY', end: 'count', count: 5 },
      { frequency: 'DAILY', count: 5 },
    ],
    [
      'daily until a day, to its last second',
      { frequency: 'DAILY', end: 'until', until: '2026-04-30' },
      { frequency: 'DAILY', until: '20260430T235959' },
    ],
    [
      'monthly on the start day',
      { frequency: 'MONTHLY' },
      { frequency: 'MONTHLY', byMonthDay: [10] },
    ],
    ['yearly in the start month', { frequency: 'YEARLY' }, { frequency: 'YEARLY', byMonth: [3] }],
  ] as const)('%s', (_name, fields, recurrence) => {
    expect(eventOfForm(form(fields as Partial<EventForm>), "'s Birthday").recurrence).toEqual(
      recurrence,
    )
  })

  it('writes local times without "Z" and an all-day end at 23:59', () => {
    expect(eventOfForm(form({}), '')).toMatchObject({
      dtStart: '20260310T101500',
      dtEnd: '20260310T111500',
      allDay: false,
    })
    expect(eventOfForm(form({ allDay: true }), '')).toMatchObject({
      dtStart: '20260310T000000',
      dtEnd: '20260310T235900',
      allDay: true,
    })
  })

  it('writes a birthday as a yearly all-day event titled with the name', () => {
    const event = eventOfForm(
      form({ frequency: 'BIRTHDAY', birthdayName: 'Eva', location: 'Home' }),
      "'s Birthday",
    )
    expect(event).toMatchObject({
      summary: "Eva's Birthday",
      allDay: true,
      recurrence: { frequency: 'YEARLY' },
    })
    expect(event.location).toBeUndefined()
  })

  it('keeps file markers once however often the event is edited', () => {
    const stored = {
      uid: 'u',
      dtStart: '20260310T100000',
      dtEnd: '20260310T110000',
      description:
        'Notes\n📎 Event files: https://x.test/f\n[eventfiles:Event Attachments/Review|rw]',
    }
    const once = eventOfForm(formOfEvent(stored, null, false, 'Calendar', 'alice'), '')
    const twice = eventOfForm(
      formOfEvent({ ...stored, ...once }, null, false, 'Calendar', 'alice'),
      '',
    )
    expect(twice.description).toBe(stored.description)
  })

  it('edits a whole series from its own start, not the occurrence opened', () => {
    const occurrence = {
      uid: 's',
      dtStart: '20260317T090000',
      dtEnd: '20260317T093000',
      recurrence: { frequency: 'DAILY' },
    }
    const full = {
      uid: 's',
      dtStart: '20260303T090000',
      dtEnd: '20260303T093000',
      recurrence: { frequency: 'WEEKLY', byDay: ['TU'] },
    }
    const whole = formOfEvent(occurrence, full, false, 'Calendar', 'alice')
    expect([whole.startDate, whole.frequency, whole.byDay]).toEqual([
      '2026-03-03',
      'WEEKLY',
      ['TU'],
    ])
    const one = formOfEvent(occurrence, full, true, 'Calendar', 'alice')
    expect([one.startDate, one.frequency]).toEqual(['2026-03-17', 'NONE'])
  })
})

describe('the start of a new event', () => {
  const now = new Date(2026, 2, 10, 10, 7)
  it.each([
    ['none given', undefined, null],
    ['midnight of a day', new Date(2026, 2, 12), null],
    ['now', new Date(2026, 2, 10, 10, 7, 30), null],
    ['a chosen time', new Date(2026, 2, 12, 14, 30), new Date(2026, 2, 12, 14, 30)],
  ])('%s', (_name, initial, expected) => {
    expect(chosenStart(initial, now)).toEqual(expected)
  })
})
