import { afterEach, expect, it, vi } from 'vitest'
import { migrateCalendarSelections } from '@/app/storageMigration'

afterEach(() => localStorage.clear())

it('drops native calendars from the selections of the older preference keys', () => {
  const untouched = '{"selectedCalendars":["Calendar","~bob/Calendar"],"view":"week"}'
  localStorage.setItem(
    'zelvo-calendar-prefs',
    '{"selectedCalendars":["Calendar","__caldav__/acc1/https://dav/cal/"],"view":"month"}',
  )
  localStorage.setItem('calendar-prefs', untouched)
  localStorage.setItem('zelvoCalendarPrefs', '["__caldav__/x"]')
  localStorage.setItem('zelvo-calendar-selected', '{broken')
  const setItem = vi.spyOn(localStorage, 'setItem')
  const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)

  migrateCalendarSelections()

  expect(JSON.parse(localStorage.getItem('zelvo-calendar-prefs')!)).toEqual({
    selectedCalendars: ['Calendar'],
    view: 'month',
  })
  expect(setItem.mock.calls.map((c) => c[0])).toEqual(['zelvo-calendar-prefs'])
  expect(localStorage.getItem('calendar-prefs')).toBe(untouched)
  expect(localStorage.getItem('zelvoCalendarPrefs')).toBe('["__caldav__/x"]')
  expect(warn.mock.calls.map((c) => c[0])).toEqual([
    '[Main] Storage migration of zelvo-calendar-selected failed:',
  ])
  setItem.mockRestore()
  warn.mockRestore()
})
