import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { inQuietHours, muteAllows } from '@/services/notify/filters'
import { defaultNotifyPrefs, type NotifyPrefs } from '@/services/notify/prefs'

const prefs = (over: Partial<NotifyPrefs>): NotifyPrefs => ({ ...defaultNotifyPrefs(), ...over })
const at = (h: number, m: number) => new Date(2026, 0, 5, h, m)

describe('quiet hours', () => {
  it.each([
    { from: '22:00', to: '07:00', now: at(23, 30), quiet: true },
    { from: '22:00', to: '07:00', now: at(6, 59), quiet: true },
    { from: '22:00', to: '07:00', now: at(7, 0), quiet: false },
    { from: '22:00', to: '07:00', now: at(21, 59), quiet: false },
    { from: '08:00', to: '08:00', now: at(8, 0), quiet: false },
    { from: '08:00', to: '08:00', now: at(20, 0), quiet: false },
    { from: '12:00', to: '13:30', now: at(13, 29), quiet: true },
    { from: '12:00', to: '13:30', now: at(13, 30), quiet: false },
    { from: '9', to: '10', now: at(9, 45), quiet: true },
    { from: '22:00', to: '', now: at(23, 0), quiet: false },
  ])('$from–$to at $now.toTimeString: quiet $quiet', ({ from, to, now, quiet }) => {
    expect(inQuietHours(prefs({ quietFrom: from, quietTo: to }), now)).toBe(quiet)
  })
})

describe('mute', () => {
  const now = 1_000_000
  const muted = { mutedUntil: now + 60000 }

  it.each([
    { over: {}, scope: 'mail', flagged: false, allowed: true },
    { over: { mutedUntil: now }, scope: 'mail', flagged: false, allowed: true },
    { over: muted, scope: 'mail', flagged: true, allowed: true },
    { over: muted, scope: 'mail', flagged: false, allowed: false },
    { over: { ...muted, muteAllowImportant: false }, scope: 'mail', flagged: true, allowed: false },
    { over: muted, scope: 'chat', flagged: false, allowed: false },
    { over: { ...muted, muteAllowChat: true }, scope: 'chat', flagged: false, allowed: true },
    { over: muted, scope: 'calendar', flagged: false, allowed: true },
    {
      over: { ...muted, muteAllowCalendar: false },
      scope: 'calendar',
      flagged: false,
      allowed: false,
    },
  ] as const)(
    '$scope flagged=$flagged with $over: $allowed',
    ({ over, scope, flagged, allowed }) => {
      expect(muteAllows(prefs(over), scope, flagged, now)).toBe(allowed)
    },
  )
})

describe('the filters read the stored preferences', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => {
    vi.useRealTimers()
    localStorage.clear()
  })

  it('quiet hours follow the local clock', async () => {
    const { reloadPrefs } = await import('@/services/notify/prefs')
    localStorage.setItem(
      'zelvo-notify-prefs',
      JSON.stringify({ quietFrom: '22:00', quietTo: '07:00' }),
    )
    const p = reloadPrefs()
    vi.setSystemTime(at(23, 30))
    expect(inQuietHours(p)).toBe(true)
    vi.setSystemTime(at(7, 0))
    expect(inQuietHours(p)).toBe(false)
  })
})
