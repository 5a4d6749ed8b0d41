import { describe, expect, it } from 'vitest'
import type { ElementObject } from '@/protocol/xml'
import { elementXml, mapFoundEvents, mapReadEvent } from '@/services/calendar/eventMapping'

const row = (attrs: Record<string, string>, children: ElementObject[] = []): ElementObject => ({
  _tagName: 'event',
  ...attrs,
  ...(children.length ? { _children: children } : {}),
})
const text = (name: string, value: string): ElementObject => ({ _tagName: name, _text: value })

describe('findEvents rows', () => {
  it.each([
    [
      'timed with an end',
      row({ timeFrom: '20260105T100000', timeTill: '20260105T113000' }),
      { dtStart: '20260105T100000', dtEnd: '20260105T113000', allDay: false },
    ],
    [
      'timed with a duration',
      row({ timeFrom: '20260105T100000', duration: '3600' }),
      { dtStart: '20260105T100000', dtEnd: '20260105T110000', allDay: false },
    ],
    [
      'timed with neither',
      row({ timeFrom: '20260105T100000' }),
      { dtStart: '20260105T100000', dtEnd: '20260105T100000' },
    ],
    [
      'all-day without an end',
      row({ dateFrom: '20260105' }),
      { dtStart: '20260105', dtEnd: '20260105', allDay: true },
    ],
    [
      'all-day with an end',
      row({ dateFrom: '20260105', dateTill: '20260107' }),
      { dtStart: '20260105', dtEnd: '20260107', allDay: true },
    ],
  ])('reads the times of an event %s', (_name, element, expected) => {
    expect(mapFoundEvents([{ _tagName: 'events', _children: [element] }], 'S')[0]).toMatchObject(
      expected,
    )
  })

  it('swaps the two UIDs and reads the other fields', () => {
    const [event] = mapFoundEvents(
      [
        row(
          {
            UID: '17',
            itemUID: 'abc@example.test',
            sequence: '3',
            priority: '5',
            busyStatus: 'tentative',
            organizer: 'yes',
            recurrence: 'yes',
            recurrenceId: '20260105T100000',
            status: 'CONFIRMED',
            timeFrom: '20260105T100000',
            title: 'ignored',
          },
          [text('summary', 'Plan & review'), text('location', 'Room 1')],
        ),
      ],
      'Calendar-CM-0',
    )
    expect(event).toEqual({
      uid: 'abc@example.test',
      itemUID: '17',
      summary: 'Plan & review',
      location: 'Room 1',
      description: undefined,
      dtStart: '20260105T100000',
      dtEnd: '20260105T100000',
      allDay: false,
      sequence: 3,
      priority: 5,
      busyStatus: 'TENTATIVE',
      userIsOrganizer: true,
      recurrence: { frequency: 'DAILY' },
      recurrenceId: '20260105T100000',
      status: 'CONFIRMED',
      calendar: 'Calendar-CM-0',
    })
  })

  it('takes the summary from attributes, else "(No title)"', () => {
    const events = mapFoundEvents(
      [row({ itemUID: 'a', title: 'From title' }), row({ itemUID: 'b' })],
      'S',
    )
    expect(events.map((e) => e.summary)).toEqual(['From title', '(No title)'])
    expect(events[1]?.userIsOrganizer).toBe(false)
    expect(events[1]?.recurrence).toBeUndefined()
  })
})

describe('calendarRead answers', () => {
  const answer: ElementObject = {
    _tagName: 'calendarRead',
    UID: '4',
    _children: [
      {
        _tagName: 'iCalendar',
        xmlns: 'urn:ietf:params:xml:ns:xcal',
        _children: [
          {
            _tagName: 'vCalendar',
            method: 'PUBLISH',
            _children: [
              {
                _tagName: 'vevent',
                _children: [
                  text('uid', 'x@y'),
                  text('summary', 'Sync <1>'),
                  { _tagName: 'dtstart', value: 'DATE', _text: '20260105' },
                  text('dtend', '20260106'),
                  text('sequence', '2'),
                  text('rrule', 'FREQ=WEEKLY;BYDAY=MO,WE;INTERVAL=2'),
                  { _tagName: 'organizer', CN: 'Bob', _text: 'MAILTO:bob@example.test' },
                  {
                    _tagName: 'attendee',
                    CN: 'Alice',
                    PARTSTAT: 'ACCEPTED',
                    RSVP: 'TRUE',
                    _text: 'mailto:alice@example.test',
                  },
                  {
                    _tagName: 'valarm',
                    _children: [text('trigger', '-PT15M')],
                  },
                ],
              },
            ],
          },
        ],
      },
      {
        _tagName: 'MIME',
        type: 'multipart',
        subtype: 'mixed',
        _children: [
          { _tagName: 'MIME', type: 'text', subtype: 'calendar', partID: '1' },
          {
            _tagName: 'MIME',
            type: 'application',
            subtype: 'pdf',
            partID: '2',
            estimatedSize: '2048',
            'Disposition-Filename': 'agenda.pdf',
          },
          { _tagName: 'MIME', type: 'image', subtype: 'png', partID: '3' },
          { _tagName: 'MIME', type: 'text', subtype: 'plain', partID: '4' },
          { _tagName: 'MIME', type: 'application', subtype: 'zelvo+xml', partID: '5' },
        ],
      },
    ],
  }

  it('maps the first vevent with its people, rule, alarm and files', () => {
    const event = mapReadEvent([answer], 'S')
    expect(event).toMatchObject({
      uid: 'x@y',
      summary: 'Sync <1>',
      dtStart: '20260105',
      allDay: true,
      sequence: 2,
      recurrence: { frequency: 'WEEKLY', byDay: ['MO', 'WE'], interval: 2 },
      organizer: { name: 'Bob', contact: 'bob@example.test' },
      attendees: [{ email: 'alice@example.test', name: 'Alice', partstat: 'ACCEPTED', rsvp: true }],
      alarms: [{ action: 'DISPLAY', trigger: '-PT15M', description: 'REMINDER' }],
      attachments: [
        { name: 'agenda.pdf', size: 2048, type: 'application', subType: 'pdf', partId: '2' },
        { name: 'attachment.png', size: 0, type: 'image', subType: 'png', partId: '3' },
      ],
    })
    expect(event?.iCalendarXml).toContain('<summary>Sync &lt;1&gt;</summary>')
    expect(event?.iCalendarXml?.startsWith('<iCalendar xmlns="urn:ietf:params:xml:ns:xcal">')).toBe(
      true,
    )
  })

  it('answers null without a vevent', () => {
    expect(mapReadEvent([{ _tagName: 'calendarRead' }], 'S')).toBeNull()
  })

  it('writes an element without content self-closing', () => {
    expect(elementXml({ _tagName: 'noMIME', _hidden: 'x', a: '"q"' })).toBe(
      '<noMIME a="&quot;q&quot;"/>',
    )
  })
})
