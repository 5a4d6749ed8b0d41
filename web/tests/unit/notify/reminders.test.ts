import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { installFakeHost, type FakeHost } from '../bridge/fakeHost'
import { readReminderLeads } from '@/services/notify/reminderLeads'
import { parseStart } from '@/services/notify/calendarEvent'

type Reminders = typeof import('@/services/notify/reminders')
let host: FakeHost
let reminders: Reminders
let stop: () => void

const MIN = 60000
const T0 = new Date(2026, 0, 5, 12, 0).getTime()

async function start(leads: string, events: unknown, prefs: Record<string, unknown> = {}) {
  localStorage.setItem('zelvo-notify-prefs', JSON.stringify(prefs))
  const { reloadPrefs } = await import('@/services/notify/prefs')
  reloadPrefs()
  reminders = await import('@/services/notify/reminders')
  reminders.setReminderLeadSource(() => leads)
  reminders.reminderEvents.value = events
  stop = reminders.startReminders()
}

const pushes = () =>
  host.calls
    .filter((c) => c.cmd === 'notify_center_push')
    .map((c) => c.args.item as Record<string, unknown>)

// Moves the clock, then 1 ms more: the fake clock runs a timer armed for "now" during a tick
// 1 ms later.
async function advance(ms: number): Promise<void> {
  vi.advanceTimersByTime(ms)
  await flushPromises()
  vi.advanceTimersByTime(1)
  await flushPromises()
}

beforeEach(() => {
  vi.resetModules()
  vi.useFakeTimers()
  vi.setSystemTime(T0)
  host = installFakeHost('main')
  vi.spyOn(console, 'log').mockImplementation(() => undefined)
})

afterEach(() => {
  stop?.()
  host.uninstall()
  vi.useRealTimers()
  vi.restoreAllMocks()
  localStorage.clear()
})

describe('reminder leads', () => {
  it.each([
    ['[60, 30, 10]', [60, 30, 10]],
    ['[10, 60, 10]', [60, 10]],
    ['20', [20]],
    [' 20 minutes', [20]],
    ['', [15]],
    ['abc', [15]],
    ['[0, -5, 2.5, "7"]', [15]],
    ['-3', [15]],
    [undefined, [15]],
  ])('%j reads as %j', (text, leads) => {
    expect(readReminderLeads(text)).toEqual(leads)
  })
})

describe('start times', () => {
  it.each([
    ['20260105T143000Z', Date.UTC(2026, 0, 5, 14, 30)],
    ['20260105T143000', new Date(2026, 0, 5, 14, 30).getTime()],
    ['20260105', new Date(2026, 0, 5).getTime()],
    ['2026-01-05T14:30:00Z', Date.UTC(2026, 0, 5, 14, 30)],
    ['soon', 0],
    [null, 0],
  ])('%j is %d', (value, ms) => {
    expect(parseStart(value)).toBe(ms)
  })
})

describe('reminders', () => {
  it('each lead of a list reminds once, under one id, with the time left', async () => {
    const startsAt = T0 + 45 * MIN
    await start('[60, 30, 10]', [
      { uid: 'e1', dtStart: new Date(startsAt).toISOString(), summary: 'Review' },
    ])
    await advance(5000)
    expect(pushes().map((p) => p.meta)).toEqual(['Starts in 45 min'])
    await advance(15 * MIN - 5000 - 3)
    expect(pushes()).toHaveLength(1)
    await advance(1)
    await advance(20 * MIN - 2)
    expect(pushes().map((p) => p.meta)).toEqual([
      'Starts in 45 min',
      'Starts in 30 min',
      'Starts in 10 min',
    ])
    expect(new Set(pushes().map((p) => p.id))).toEqual(new Set([`cal::e1::${startsAt}`]))
    await advance(60 * MIN)
    expect(pushes()).toHaveLength(3)
  })

  it('the default lead reminds at once an event 10 minutes ahead; one begun 2 minutes ago is left', async () => {
    await start('', [
      {
        uid: 'soon',
        startDate: new Date(T0 + 10 * MIN + 5000).toISOString(),
        title: 'Stand-up',
        location: 'Room 4, https://meet.example.org/abc?x=1) or phone',
      },
      { uid: 'late', dtStart: new Date(T0 - 2 * MIN).toISOString(), summary: 'Begun' },
    ])
    await advance(5000)
    expect(pushes()).toEqual([
      {
        id: `cal::soon::${T0 + 10 * MIN + 5000}`,
        kind: 'calendar',
        title: 'Stand-up',
        body: 'Room 4, https://meet.example.org/abc?x=1) or phone',
        meta: 'Starts in 10 min',
        persistent: true,
        actions: ['join'],
        route: '/calendar',
        join_url: 'https://meet.example.org/abc?x=1',
        starts_at: T0 + 10 * MIN + 5000,
      },
    ])
  })

  it('an event added later is scheduled at once; a muted calendar without allowance is held back', async () => {
    await start('[5]', [], { mutedUntil: T0 + 120 * MIN, muteAllowCalendar: false })
    await advance(5000)
    reminders.reminderEvents.value = [{ uid: 'x', dtStart: new Date(T0 + 3 * MIN).toISOString() }]
    await advance(0)
    expect(host.calls.some((c) => c.cmd === 'notify_center_push')).toBe(false)
    expect(console.log).toHaveBeenCalledWith('[notify] dropped (muted)', `cal::x::${T0 + 3 * MIN}`)
  })

  it('each event in the lead window is reminded once; a moved or deleted one drops its reminder', async () => {
    const at = (min: number) => new Date(T0 + min * MIN).toISOString()
    await start('10', [
      { uid: 'a', dtStart: at(20), summary: 'Kept' },
      { uid: 'b', dtStart: at(25), summary: 'Deleted' },
      { uid: 'c', dtStart: at(30), summary: 'Moved' },
      { uid: 'series', dtStart: at(40), summary: 'Daily' },
      { uid: 'series', dtStart: at(40 + 24 * 60), summary: 'Daily' },
    ])
    await advance(5000)
    expect(pushes()).toEqual([])
    // the store replaces its list: b deleted, c moved to 8 minutes ahead, into the lead window
    reminders.reminderEvents.value = [
      { uid: 'a', dtStart: at(20), summary: 'Kept' },
      { uid: 'c', dtStart: at(8), summary: 'Moved' },
      { uid: 'series', dtStart: at(40), summary: 'Daily' },
      { uid: 'series', dtStart: at(40 + 24 * 60), summary: 'Daily' },
    ]
    await advance(0)
    expect(pushes().map((p) => p.title)).toEqual(['Moved'])
    await advance(35 * MIN)
    expect(pushes().map((p) => p.title)).toEqual(['Moved', 'Kept', 'Daily'])
    // moved again: reminded again for its new time, under the new time's id
    reminders.reminderEvents.value = [{ uid: 'c', dtStart: at(50), summary: 'Moved' }]
    await advance(5 * MIN)
    expect(pushes().map((p) => p.id)).toContain(`cal::c::${T0 + 50 * MIN}`)
    await advance(24 * 60 * MIN)
    expect(pushes().filter((p) => p.title === 'Deleted')).toEqual([])
  })

  it('a list that is not a list schedules nothing', async () => {
    await start('', { uid: 'e1', dtStart: new Date(T0 + MIN).toISOString() })
    await advance(10 * MIN)
    expect(pushes()).toEqual([])
  })
})
