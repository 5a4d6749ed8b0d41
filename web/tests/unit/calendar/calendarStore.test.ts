import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { nextTick } from 'vue'
import type { CalendarEvent } from '@/services/calendar/types'

const calls: string[] = []
let stored: { path: string; color: number; selected: boolean }[] = []
let found: Record<string, CalendarEvent[]> = {}
let release: (() => void) | null = null
let prefs: Record<string, string> = {}

vi.mock('@/services/calendar/folders', () => ({
  findCalendarFolders: async () => [
    { path: 'Calendar', name: 'Calendar', messages: 0, unseen: 0 },
    { path: 'Work', name: 'Work', messages: 0, unseen: 0 },
  ],
  flatCalendars: (list: { path: string }[]) => list,
  createCalendarMailbox: async () => undefined,
  removeCalendarMailbox: async () => undefined,
  renameCalendarMailbox: async (from: string, to: string) => calls.push(`rename ${from} ${to}`),
}))
vi.mock('@/services/calendar/calendarPrefs', () => ({
  readCalendarPrefs: async () => stored,
  saveCalendarPrefs: async (entries: typeof stored) => {
    stored = entries
  },
}))
vi.mock('@/services/calendar/requests', () => ({
  findEvents: async (path: string, range: { timeFrom: string; timeTill: string }) => {
    calls.push(`find ${path} ${range.timeFrom} ${range.timeTill}`)
    if (release) await new Promise<void>((resolve) => (release = resolve))
    return found[path] ?? []
  },
  calendarUpdate: async (mailbox: string, event: CalendarEvent) => {
    calls.push(`update ${mailbox} ${event.itemUID}`)
    return { newSequence: 6 }
  },
  calendarPublish: async () => 'x',
  calendarCancel: async () => undefined,
  calendarAccept: async () => undefined,
  calendarRead: async () => null,
}))
vi.mock('@/services/calendar/sessions', () => ({
  calendarClose: async (path: string) => calls.push(`close ${path}`),
  clearCalendarSessions: () => undefined,
}))
vi.mock('@/services/tasks/taskEvents', () => ({
  watchMailboxChanges: () => () => undefined,
  watchCalendarReports: () => () => undefined,
}))
vi.mock('@/services/prefs/serverPrefs', () => ({ prefText: (key: string) => prefs[key] ?? '' }))

const { useCalendarStore } = await import('@/stores/calendar')

beforeEach(() => {
  setActivePinia(createPinia())
  calls.length = 0
  stored = []
  found = {}
  release = null
  prefs = {}
})

describe('the calendar store', () => {
  it('selects every calendar without stored preferences, else the stored ones', async () => {
    const store = useCalendarStore()
    await store.loadCalendars()
    expect(store.selectedCalendars).toEqual(['Calendar', 'Work'])
    setActivePinia(createPinia())
    stored = [
      { path: 'Work', color: 4, selected: true },
      { path: 'Calendar', color: 2, selected: false },
    ]
    prefs = { CalendarView: 'Daily' }
    const again = useCalendarStore()
    await again.loadCalendars()
    expect(again.selectedCalendars).toEqual(['Work'])
    expect(again.getCalendarColorIndex('Work')).toBe(4)
    expect(again.viewType).toBe('day')
  })

  it('loads a week around the view from Sunday and paints by status', async () => {
    found = {
      Calendar: [
        { uid: 'a', status: 'TENTATIVE', dtStart: '20260115T100000' },
        { uid: 'b', status: 'CANCELLED', dtStart: '20260115T110000' },
        { uid: 'c', dtStart: '20260115T120000' },
      ],
    }
    const store = useCalendarStore()
    store.currentDate = new Date(2026, 0, 15)
    await store.loadEvents()
    expect(calls).toContain('find Calendar 20251221T000000 20260207T235959')
    expect(store.events.map((e) => [e.uid, e.mailbox, e.color])).toEqual([
      ['a', 'Calendar', '#f59e0b'],
      ['b', 'Calendar', '#ef4444'],
      ['c', 'Calendar', store.getCalendarColor('Calendar')],
    ])
  })

  it('hands its events to the reminders on every change', async () => {
    const { reminderEvents } = await import('@/services/notify/reminders')
    found = { Calendar: [{ uid: 'a', dtStart: '20260115T100000' }] }
    const store = useCalendarStore()
    await store.loadEvents()
    const uids = () => (reminderEvents.value as { uid: string }[]).map((e) => e.uid)
    expect(uids()).toEqual(['a'])
    store.events = store.events.filter((e) => e.uid !== 'a')
    await nextTick()
    expect(uids()).toEqual([])
  })

  it('drops a load asked for while one runs', async () => {
    const store = useCalendarStore()
    await store.loadCalendars()
    calls.length = 0
    release = () => undefined
    const first = store.loadEvents()
    await vi.waitFor(() => expect(calls.length).toBe(1))
    await store.loadEvents()
    expect(calls).toHaveLength(1)
    const finish = release as () => void
    release = null
    finish()
    await first
    expect(calls.filter((c) => c.startsWith('find Work'))).not.toHaveLength(0)
  })

  it('keeps the item number and calendar of an edited event with the new sequence', async () => {
    found = { Work: [{ uid: 'e', itemUID: '9', dtStart: '20260115T100000', sequence: 2 }] }
    const store = useCalendarStore()
    store.currentDate = new Date(2026, 0, 15)
    await store.loadEvents()
    await store.updateEvent({ uid: 'e', summary: 'Moved', dtStart: '20260116T100000' })
    expect(calls).toContain('update Work 9')
    expect(store.events.find((e) => e.uid === 'e')).toMatchObject({
      summary: 'Moved',
      itemUID: '9',
      mailbox: 'Work',
      sequence: 6,
    })
  })

  it('renames with the colour and the selection moving along', async () => {
    stored = [{ path: 'Work', color: 7, selected: true }]
    const store = useCalendarStore()
    await store.loadCalendars()
    await store.renameCalendar('Work', 'Projects')
    expect(calls.slice(0, 2)).toEqual(['close Work', 'rename Work Projects'])
    expect(store.getCalendarColorIndex('Projects')).toBe(7)
    expect(store.selectedCalendars).toEqual(['Projects'])
  })
})
