// The calendar view joined to its neighbours, in Chromium against the groupware test server with
// the bridge stand-in answering the native calendar commands: a native calendar's events in the
// grid, its edits sent to the native side, and Share opening on a calendar's own path.
import { describe, expect, it } from 'vitest'
import type { CalendarEventRecord } from '@/bridge/caldav'
import { join } from 'node:path'
import { mailSession, until } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/calendar/calendarDriver.ts' })
const { control } = session
const shots = process.env.ZELVO_SCREENSHOTS
const fullCalendar = join(__dirname, '../../../node_modules/fullcalendar/index.global.min.js')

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

const compact = (d: Date, hour: number) =>
  `${d.getFullYear()}${String(d.getMonth() + 1).padStart(2, '0')}${String(d.getDate()).padStart(2, '0')}T${String(hour).padStart(2, '0')}0000`

function nativeRecord(uid: string, summary: string, hour: number): CalendarEventRecord {
  const today = new Date()
  return {
    uid,
    calendar_id: CAL,
    summary,
    description: '',
    location: '',
    start: compact(today, hour),
    end: compact(today, hour + 1),
    all_day: false,
    recurrence: null,
    attendees: [],
    organizer: null,
    status: '',
    attachments: [{ filename: 'agenda.pdf', mime_type: 'application/pdf', url: 'https://x/a' }],
    ical_raw: '',
    etag: '"1"',
  } as CalendarEventRecord
}

async function calendarWithNative(stored: CalendarEventRecord[]) {
  const p = await session.signedIn({
    viewport: { width: 1280, height: 800 },
    answers: {
      caldav_get_calendars: {
        value: [{ id: CAL, name: 'Personal', color: '#0a0', writable: true }],
      },
      caldav_get_events: () => stored,
      caldav_update_event: () => null,
    },
  })
  await p.page.addScriptTag({ path: fullCalendar })
  await p.call('mountCalendar')
  await p.call('useAccounts', ACCOUNTS)
  return p
}

describe('native calendars in the view', () => {
  it('lists the account calendar, paints its event and sends an edit with its files', async () => {
    const stored = [nativeRecord('dentist-1', 'Dentist', 9)]
    const { page, standIn } = await calendarWithNative(stored)
    const row = page.locator(`[data-part="native-calendars"] [data-path="${PATH}"]`)
    await row.waitFor()
    expect(await row.textContent()).toContain('Personal (Work)')
    expect(await row.getAttribute('aria-checked')).toBe('true')
    const event = page.locator('[data-part="calendar-grid"] .fc-event', { hasText: 'Dentist' })
    await event.first().waitFor()
    if (shots) await page.screenshot({ path: join(shots, 'calendar-native-calendars.png') })

    await event.first().click()
    await page.click('[data-part="event-details"] [data-action="edit-event"]')
    const title = page.locator('[data-part="event-modal"] [data-field="title"]')
    await until(async () => ((await title.inputValue()) === 'Dentist' ? true : null), 'the form')
    await title.fill('Dentist (moved)')
    await page.click('[data-part="event-modal"] [data-action="save"]')
    await page.waitForSelector('[data-part="event-modal"]', { state: 'detached' })
    const [sent] = standIn.callsOf('caldav_update_event')
    expect(sent?.args).toMatchObject({ accountId: 'work', calendarId: CAL, uid: 'dentist-1' })
    const record = sent?.args.event as CalendarEventRecord
    expect(record.summary).toBe('Dentist (moved)')
    expect(record.attachments).toEqual(stored[0]!.attachments)
  })

  it('hides the events of a calendar switched off', async () => {
    const { page } = await calendarWithNative([nativeRecord('gym-1', 'Gym', 18)])
    const event = page.locator('[data-part="calendar-grid"] .fc-event', { hasText: 'Gym' })
    await event.first().waitFor()
    await page.click(`[data-part="native-calendars"] [data-path="${PATH}"]`)
    await event.first().waitFor({ state: 'detached' })
  })
})

describe('sharing a calendar', () => {
  it('opens Share on the calendar path and reads its access list', async () => {
    const { page, call } = await session.signedIn({ viewport: { width: 1280, height: 800 } })
    await page.addScriptTag({ path: fullCalendar })
    await call('mountCalendar')
    const row = page.locator('[data-part="calendar-list"] [data-path="Calendar"]')
    await row.waitFor()
    await row.click({ button: 'right' })
    await page.click('[data-part="calendar-menu"] [data-action="share"]')
    await page.locator('[data-part="share-dialog"]').waitFor()
    await until(
      async () =>
        (await control.log()).some(
          (e) => e.ops.includes('mailboxACLList') && /mailbox="Calendar"/.test(e.body),
        ) || null,
      'the access list of the calendar',
    )
  })
})
