// Native CalDAV calendars in the page, in Chromium with the bridge stand-in answering the
// `caldav_*` commands as the native side does and the groupware test server behind the client:
// events of a native calendar go to the native side only, and the client never sends a request
// that names a native calendar.
import { describe, expect, it } from 'vitest'
import type { CalendarEventRecord } from '@/bridge/caldav'
import { mailSession, until } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/caldav/caldavDriver.ts' })
const { control } = session

const CAL = 'https://dav.example/u/me/calendar/'
const PATH = `__caldav__/work/${CAL}`
const ACCOUNTS = [
  {
    id: 'work',
    name: 'Work',
    account_type: 'standard',
    email: 'me@work.example',
    imap_host: null,
    caldav_url: 'https://dav.example/',
  },
]

const opsSince = async (since: number) =>
  (await control.log()).filter((e) => e.seq > since).flatMap((e) => e.ops)
const lastSeq = async () => (await control.log()).at(-1)?.seq ?? 0

async function signedInWithCalendar(stored: CalendarEventRecord[]) {
  const p = await session.signedIn({
    answers: {
      caldav_get_calendars: {
        value: [{ id: CAL, name: 'Personal', color: '#0a0', writable: true }],
      },
      caldav_get_events: () => stored,
      caldav_create_event: (args: Record<string, unknown>) => {
        const event = args.event as CalendarEventRecord
        stored.push({ ...event, uid: 'created-1', start: event.start, etag: '"1"' })
        return 'created-1'
      },
    },
  })
  // the session's removal of old pseudo-folders on the server lists both prefixes at 3 depths
  await until(
    async () => (await opsSince(0)).filter((op) => op === 'mailboxList').length >= 6,
    'the pseudo-folder cleanup listings',
  )
  return p
}

describe('native calendars', () => {
  it('creates an event of a native calendar with caldav_create_event and no groupware request', async () => {
    const stored: CalendarEventRecord[] = []
    const { call, standIn } = await signedInWithCalendar(stored)
    expect(await call('discover', ACCOUNTS, '2026-01-15T12:00:00')).toEqual([
      { path: PATH, name: 'Personal (Work)', enabled: true },
    ])
    const mark = await lastSeq()
    const uid = await call('create', PATH, {
      title: 'Dentist',
      start: '20260120T090000',
      end: '20260120T100000',
      rrule: { frequency: 'WEEKLY', count: 3 },
    })
    expect(uid).toBe('created-1')
    const created = standIn.callsOf('caldav_create_event')
    expect(created).toHaveLength(1)
    expect(created[0]!.args).toMatchObject({
      accountId: 'work',
      calendarId: CAL,
      event: {
        calendar_id: CAL,
        summary: 'Dentist',
        start: '20260120T090000',
        end: '20260120T100000',
        recurrence: 'FREQ=WEEKLY;COUNT=3',
      },
    })
    expect(await call('shownEvents')).toEqual([
      { uid: 'created-1', title: 'Dentist', start: '20260120T090000' },
    ])
    expect((await opsSince(mark)).filter((op) => /calendar|event|mailbox/i.test(op))).toEqual([])
  })

  it('refuses a groupware request naming a native calendar, whatever attribute names it', async () => {
    const { call } = await signedInWithCalendar([])
    const mark = await lastSeq()
    for (const [operation, attributes] of [
      ['calendarPublish', { mailbox: PATH }],
      ['messageMove', { folder: 'INBOX-MM-1', targetMailbox: PATH }],
      ['findEvents', { calendar: PATH }],
    ] as const) {
      expect(await call('serverRequest', operation, attributes)).toBe(
        `External-account path blocked from VEXMO (${PATH})`,
      )
    }
    expect(await call('serverRequest', 'noop', {})).toBe('sent')
    const ops = await opsSince(mark)
    expect(ops).toContain('noop')
    for (const refused of ['calendarPublish', 'messageMove', 'findEvents']) {
      expect(ops).not.toContain(refused)
    }
  })
})
