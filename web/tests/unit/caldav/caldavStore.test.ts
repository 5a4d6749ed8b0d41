process.env.TZ = 'Europe/Berlin'

import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { AccountConfig } from '@/bridge/imap'
import type { CalendarEventRecord } from '@/bridge/caldav'
import { isKind } from '@/bridge/failure'
import { useCaldavStore } from '@/stores/caldav'
import { installFakeHost, type FakeHost } from '../bridge/fakeHost'

const account = (id: string, caldav_url: string | null, name = ''): AccountConfig => ({
  id,
  name,
  account_type: 'standard',
  email: `${id}@example.org`,
  imap_host: null,
  caldav_url,
})
const ACCOUNTS = [
  account('work', 'https://dav.work/', 'Work'),
  account('mailonly', ''),
  account('broken', 'https://dav.broken/'),
]
const HOME = 'https://dav.work/u/me/'
const record = (uid: string, start: string): CalendarEventRecord => ({
  uid,
  calendar_id: `${HOME}cal/`,
  summary: uid,
  description: '',
  location: '',
  start,
  end: start,
  all_day: false,
  recurrence: null,
  attendees: [],
  organizer: null,
  status: '',
  ical_raw: '',
  etag: `"${uid}-1"`,
})

let host: FakeHost
let listed: Record<string, CalendarEventRecord[]>

beforeEach(() => {
  localStorage.clear()
  setActivePinia(createPinia())
  host = installFakeHost()
  listed = { [`${HOME}cal/`]: [record('a', '20260105T090000Z')], [`${HOME}team/`]: [] }
  host.answers = {
    caldav_get_calendars: ({ accountId }: { accountId: string }) => {
      if (accountId === 'broken') throw new Error('PROPFIND https://dav.broken/ → 401: denied')
      return [
        { id: `${HOME}cal/`, name: 'Personal', color: 'FF0000AA', writable: true },
        { id: `${HOME}team/`, name: 'Team', color: null, writable: true },
      ]
    },
    caldav_get_events: ({ calendarId }: { calendarId: string }) => listed[calendarId] ?? [],
  }
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
})
afterEach(() => {
  host.uninstall()
  vi.restoreAllMocks()
})

async function discovered() {
  const store = useCaldavStore()
  await store.discover(ACCOUNTS)
  await store.fetchEvents(new Date(2026, 0, 15), 'month')
  return store
}

describe('the caldav store', () => {
  it('discovers the calendars of accounts with a CalDAV URL, all enabled at first', async () => {
    const store = await discovered()
    expect(host.calls.filter((c) => c.cmd === 'caldav_get_calendars').map((c) => c.args)).toEqual([
      { accountId: 'work' },
      { accountId: 'broken' },
    ])
    expect(store.calendars.map((c) => [c.path, c.name, c.color, c.enabled])).toEqual([
      [`__caldav__/work/${HOME}cal/`, 'Personal (Work)', '#FF0000', true],
      [`__caldav__/work/${HOME}team/`, 'Team (Work)', null, true],
    ])
    expect(store.errorOf('broken')).toBe('PROPFIND https://dav.broken/ → 401: denied')
    expect(console.warn).toHaveBeenCalledWith(
      '[CalDAV] discover failed for',
      'broken',
      expect.anything(),
    )
    const fetched = host.calls.filter((c) => c.cmd === 'caldav_get_events').map((c) => c.args)
    expect(fetched).toEqual([
      {
        accountId: 'work',
        calendarId: `${HOME}cal/`,
        from: '20251221T230000Z',
        to: '20260208T230000Z',
      },
      {
        accountId: 'work',
        calendarId: `${HOME}team/`,
        from: '20251221T230000Z',
        to: '20260208T230000Z',
      },
    ])
    expect(store.events.map((e) => [e.id, e.start, e.color])).toEqual([
      ['a', '20260105T100000', '#FF0000'],
    ])
  })

  it('keeps a calendar the user turned off out of the fetch and out of the events', async () => {
    const store = await discovered()
    await store.setEnabled(`work|${HOME}cal/`, false)
    expect(store.events).toEqual([])
    host.calls.length = 0
    setActivePinia(createPinia())
    const again = useCaldavStore()
    await again.discover(ACCOUNTS)
    expect(again.calendars.map((c) => c.enabled)).toEqual([false, true])
  })

  it('creates through caldav_create_event and shows the event after the fetch', async () => {
    const store = await discovered()
    host.answers.caldav_create_event = ({ event }: { event: CalendarEventRecord }) => {
      listed[`${HOME}team/`] = [{ ...record('new-1', event.start), summary: event.summary }]
      return 'new-1'
    }
    const uid = await store.createEvent(`__caldav__/work/${HOME}team/`, {
      title: 'Planning',
      start: '20260120T140000',
      end: '20260120T150000',
    })
    expect(uid).toBe('new-1')
    const created = host.calls.find((c) => c.cmd === 'caldav_create_event')!.args
    expect(created).toMatchObject({
      accountId: 'work',
      calendarId: `${HOME}team/`,
      event: { uid: '', summary: 'Planning', start: '20260120T140000', end: '20260120T150000' },
    })
    expect(store.events.map((e) => e.title)).toEqual(['a', 'Planning'])
  })

  it('sends the version read, and a stale copy fails with the conflict text', async () => {
    const store = await discovered()
    const conflict =
      'update_event: UID a was changed on the server since it was read; list the events again'
    host.answers.caldav_update_event = () => {
      throw new Error(conflict)
    }
    const read = store.events[0]!
    const failure = await store
      .updateEvent(read, { title: 'Renamed', start: read.start, end: read.end })
      .catch((err: unknown) => err)
    expect(failure).toMatchObject({ message: conflict })
    expect(isKind(failure, 'conflict')).toBe(true)
    const sent = host.calls.find((c) => c.cmd === 'caldav_update_event')!.args
    expect(sent).toMatchObject({
      uid: 'a',
      event: { summary: 'Renamed', start: '20260105T090000Z', etag: '"a-1"', recurrence_id: '' },
    })
  })

  it('deletes with the version read and drops every event of the uid at once', async () => {
    const store = await discovered()
    host.answers.caldav_delete_event = () => {
      listed[`${HOME}cal/`] = []
      return null
    }
    await store.deleteEvent(store.events[0]!)
    expect(host.calls.find((c) => c.cmd === 'caldav_delete_event')!.args).toEqual({
      accountId: 'work',
      calendarId: `${HOME}cal/`,
      uid: 'a',
      etag: '"a-1"',
    })
    expect(store.events).toEqual([])
  })

  it('runs a fetch asked for during another once that one ends', async () => {
    const store = await discovered()
    let release!: () => void
    const gate = new Promise<void>((resolve) => (release = resolve))
    let calls = 0
    host.answers.caldav_get_events = async () => {
      calls += 1
      if (calls === 1) await gate
      return []
    }
    const first = store.refetch()
    const second = store.refetch()
    const third = store.refetch()
    release()
    await Promise.all([first, second, third])
    // two calendars: the running fetch, then one more for both asked meanwhile
    expect(calls).toBe(4)
  })
})
