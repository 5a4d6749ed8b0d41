import { describe, expect, it } from 'vitest'
import { buildEventXml, buildFilesXml } from '@/services/calendar/publishBody'
import type { CalendarEvent } from '@/services/calendar/types'

const meeting: CalendarEvent = {
  uid: 'm-1@zelvo',
  sequence: 4,
  summary: `Tom & Jerry's "plan" <draft>`,
  location: 'Room 1',
  dtStart: '20260105T100000',
  dtEnd: '20260105T110000',
  organizer: { name: 'Alice', contact: 'alice@example.test' },
  attendees: [
    { email: 'bob@example.test', name: 'Bob', rsvp: false },
    { email: 'tina@example.test', role: 'OPT-PARTICIPANT', partstat: 'ACCEPTED' },
  ],
  alarms: [{ trigger: '-PT15M' }],
  recurrence: { frequency: 'WEEKLY', byDay: ['MO'], interval: 1 },
}

describe('the published iCalendar body', () => {
  it('writes an edited event with the next sequence, escaped and in order', () => {
    expect(buildEventXml(meeting)).toBe(
      '<iCalendar xmlns="urn:ietf:params:xml:ns:xcal"><vCalendar method="PUBLISH"><vevent>' +
        '<organizer xmlns="" CN="Alice">alice@example.test</organizer>' +
        '<summary xmlns="">Tom &amp; Jerry&apos;s &quot;plan&quot; &lt;draft&gt;</summary>' +
        '<location xmlns="">Room 1</location>' +
        '<busystatus xmlns="">BUSY</busystatus>' +
        '<sequence xmlns="">5</sequence>' +
        '<dtstart xmlns="">20260105T100000</dtstart><dtend xmlns="">20260105T110000</dtend>' +
        '<rrule xmlns="">FREQ=WEEKLY;BYDAY=MO</rrule>' +
        '<valarm xmlns=""><action xmlns="">DISPLAY</action><trigger xmlns="">-PT15M</trigger>' +
        '<description xmlns="">REMINDER</description></valarm>' +
        '<attendee xmlns="" CN="Bob" ROLE="REQ-PARTICIPANT" RSVP="FALSE" PARTSTAT="NEEDS-ACTION">' +
        'MAILTO:bob@example.test</attendee>' +
        '<attendee xmlns="" CN="tina@example.test" ROLE="OPT-PARTICIPANT" RSVP="TRUE" ' +
        'PARTSTAT="ACCEPTED">MAILTO:tina@example.test</attendee>' +
        '<uid xmlns="">m-1@zelvo</uid></vevent></vCalendar></iCalendar>',
    )
  })

  it('writes a new all-day instance with sequence 0 and date values', () => {
    expect(
      buildEventXml({
        uid: 'n',
        summary: 'Holiday',
        allDay: true,
        dtStart: '20260105T000000',
        dtEnd: '20260105T235900',
        recurrenceId: '20260105T000000',
        busyStatus: 'FREE',
        accessClass: 'PRIVATE',
        priority: 1,
      }),
    ).toBe(
      '<iCalendar xmlns="urn:ietf:params:xml:ns:xcal"><vCalendar method="PUBLISH"><vevent>' +
        '<summary xmlns="">Holiday</summary><busystatus xmlns="">FREE</busystatus>' +
        '<class xmlns="">PRIVATE</class><sequence xmlns="">0</sequence>' +
        '<priority xmlns="">1</priority>' +
        '<dtstart xmlns="" value="DATE">20260105</dtstart><dtend xmlns="" value="DATE">20260105</dtend>' +
        '<recurrenceId xmlns="" value="DATE">20260105</recurrenceId>' +
        '<uid xmlns="">n</uid></vevent></vCalendar></iCalendar>',
    )
  })

  it.each([
    [[], [], '<noMIME/>'],
    [['u1', 'cal-reup-1-abc'], [], '<MIME UploadID="u1"/><MIME UploadID="cal-reup-1-abc"/>'],
    [
      [],
      [{ path: '//Docs/a&b.pdf', name: 'a&b.pdf', type: 'application', subType: 'pdf' }],
      '<MIME fileName="Docs/a&amp;b.pdf" type="application" subType="pdf" disposition-filename="a&amp;b.pdf"/>',
    ],
    [
      [],
      [{ path: '~bob/Docs/x' }],
      '<MIME fileName="~bob/Docs/x" type="application" subType="octet-stream"/>',
    ],
  ])('files part %#', (uploads, paths, expected) => {
    expect(buildFilesXml(uploads, paths)).toBe(expected)
  })
})
