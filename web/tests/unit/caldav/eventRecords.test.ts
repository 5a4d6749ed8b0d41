// Times are checked in one zone with summer time, whatever the machine's zone is.
process.env.TZ = 'Europe/Berlin'

import { describe, expect, it } from 'vitest'
import type { CalendarEventRecord } from '@/bridge/caldav'
import {
  changedEventRecord,
  nativeEvent,
  newEventRecord,
  type NativeEvent,
} from '@/services/caldav/eventRecords'
import { shownTime, storedTime } from '@/services/caldav/eventTimes'
import { seriesStart } from '@/services/caldav/seriesStart'

describe('stored times as the page shows them', () => {
  it.each([
    ['a day', '20260105', null, '20260105'],
    ['UTC in winter', '20260105T090000Z', null, '20260105T100000'],
    ['UTC in summer', '20260705T090000Z', null, '20260705T110000'],
    ['floating', '20260105T090000', null, '20260105T090000'],
    ['the page zone', '20260105T090000', 'Europe/Berlin', '20260105T090000'],
    ['another zone', '20260105T090000', 'America/New_York', '20260105T150000'],
    ['a zone the browser lacks', '20260105T090000', 'Nowhere/Else', '20260105T090000'],
  ])('%s', (_case, value, zone, shown) => {
    expect(shownTime(value, zone)).toBe(shown)
  })

  it.each([
    ['floating', { utc: false }, '20260105T100000'],
    ['UTC', { utc: true }, '20260105T090000Z'],
    ['another zone', { utc: false, zone: 'America/New_York' }, '20260105T040000'],
  ])('writes an edited local time back as %s', (_case, form, stored) => {
    expect(storedTime('20260105T100000', form)).toBe(stored)
    expect(storedTime('20260105', form)).toBe('20260105')
  })
})

const ICS = [
  'BEGIN:VCALENDAR',
  'BEGIN:VEVENT',
  'UID:s1',
  'RECURRENCE-ID;TZID=America/New_York:20260112T090000',
  'DTSTART;TZID=America/New_York:20260112T110000',
  'END:VEVENT',
  'BEGIN:VEVENT',
  'UID:s1',
  'DTSTART;TZID="America/New_York":20260105T09',
  ' 0000',
  'RRULE:FREQ=WEEKLY',
  'BEGIN:VALARM',
  'DTSTART:19700101T000000',
  'END:VALARM',
  'END:VEVENT',
  'END:VCALENDAR',
].join('\r\n')

const occurrence: CalendarEventRecord = {
  uid: 's1',
  calendar_id: 'https://dav.example/cal/',
  summary: 'Standup',
  description: '',
  location: 'Room 1',
  start: '20260119T090000',
  end: '20260119T093000',
  all_day: false,
  recurrence: 'FREQ=WEEKLY',
  attendees: [{ name: null, email: 'bob@example.org' }],
  organizer: { name: 'Ann', email: 'ann@example.org' },
  status: '',
  attachments: [{ filename: 'a.pdf', mime_type: 'application/pdf', url: 'https://x/a.pdf' }],
  ical_raw: ICS,
  etag: '"v7"',
  recurrence_id: '20260119T090000',
  tzid: 'America/New_York',
}
const PATH = '__caldav__/acc/https://dav.example/cal/'

describe('listed records as the page holds them', () => {
  it('reads the series start from the master, not from an override or an alarm', () => {
    expect(seriesStart(ICS)).toBe('20260105T090000')
    expect(seriesStart('BEGIN:VCALENDAR\r\nEND:VCALENDAR')).toBeNull()
  })

  it('maps an occurrence with its version, zone and series', () => {
    const e = nativeEvent(occurrence, PATH, null)
    expect(e).toMatchObject({
      id: 's1|20260119T090000',
      uid: 's1',
      calendarPath: PATH,
      title: 'Standup',
      start: '20260119T150000',
      end: '20260119T153000',
      rrule: 'FREQ=WEEKLY',
      recurrenceId: '20260119T090000',
      etag: '"v7"',
      zone: 'America/New_York',
      attendees: [{ email: 'bob@example.org', name: '' }],
      organizer: { name: 'Ann', contact: 'ann@example.org' },
      status: null,
      color: '#3b82f6',
      series: { start: '20260105T090000' },
    })
    expect(nativeEvent({ ...occurrence, attachments: [] }, PATH, '#ff0000')).toMatchObject({
      caldavAttachments: null,
      color: '#ff0000',
    })
  })
})

describe('records sent to the native side', () => {
  const read: NativeEvent = nativeEvent(occurrence, PATH, null)

  it('sends a new event with local times, the rule text and no version fields', () => {
    const record = newEventRecord(
      {
        title: 'Lunch',
        start: '20260105T120000',
        allDay: false,
        rrule: { frequency: 'DAILY', count: 2 },
        attendees: [{ email: 'c@example.org' }],
        attachments: [{ name: 'n.txt', contentType: 'text/plain', inlineBase64: 'aGk=' }],
      },
      'https://dav.example/cal/',
    )
    expect(record).toEqual({
      uid: '',
      calendar_id: 'https://dav.example/cal/',
      summary: 'Lunch',
      description: '',
      location: '',
      start: '20260105T120000',
      end: '20260105T120000',
      all_day: false,
      recurrence: 'FREQ=DAILY;COUNT=2',
      attendees: [{ name: '', email: 'c@example.org' }],
      organizer: null,
      status: '',
      attachments: [{ filename: 'n.txt', mime_type: 'text/plain', inline_base64: 'aGk=' }],
      ical_raw: '',
    })
  })

  it.each([
    [
      'unchanged times keep the series start',
      '20260119T150000',
      '20260119T153000',
      '20260105T090000',
      '20260105T093000',
    ],
    [
      'a move of an hour moves the series by an hour',
      '20260119T160000',
      '20260119T170000',
      '20260105T100000',
      '20260105T110000',
    ],
  ])('"edit all events" from an occurrence: %s', (_case, start, end, seriesFrom, seriesTo) => {
    const record = changedEventRecord(
      read,
      { title: 'Standup', start, end, rrule: read.rrule },
      occurrence.calendar_id,
    )
    expect(record).toMatchObject({
      uid: 's1',
      start: seriesFrom,
      end: seriesTo,
      recurrence: 'FREQ=WEEKLY',
      recurrence_id: '',
      etag: '"v7"',
      tzid: 'America/New_York',
      attachments: occurrence.attachments,
    })
  })

  it('writes a single event back in its own form and replaces files given as a list', () => {
    const single = nativeEvent(
      {
        ...occurrence,
        recurrence: null,
        recurrence_id: null,
        tzid: null,
        start: '20260105T090000Z',
        end: '20260105T100000Z',
        etag: null,
      },
      PATH,
      null,
    )
    const record = changedEventRecord(
      single,
      { title: 'Moved', start: '20260105T110000', end: '20260105T120000', attachments: [] },
      occurrence.calendar_id,
    )
    expect(record).toMatchObject({
      start: '20260105T100000Z',
      end: '20260105T110000Z',
      attachments: [],
    })
    expect(record).not.toHaveProperty('etag')
    expect(record).not.toHaveProperty('tzid')
  })
})
