import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeHost, type FakeHost } from '../bridge/fakeHost'
import type { NotifyItem } from '@/bridge/notifyItem'

let host: FakeHost

beforeEach(() => {
  vi.resetModules()
  vi.useFakeTimers()
  vi.setSystemTime(new Date(2026, 0, 5, 23, 30))
  host = installFakeHost('main')
  vi.spyOn(console, 'log').mockImplementation(() => undefined)
})

afterEach(() => {
  host.uninstall()
  vi.useRealTimers()
  vi.restoreAllMocks()
  localStorage.clear()
})

const item = (kind: NotifyItem['kind']): NotifyItem => ({
  id: `${kind}::1`,
  kind,
  title: 'T',
  body: '',
  meta: '',
  persistent: true,
  actions: [],
})

async function pushedWith(prefs: Record<string, unknown>, kind: NotifyItem['kind']) {
  localStorage.setItem('zelvo-notify-prefs', JSON.stringify(prefs))
  ;(await import('@/services/notify/prefs')).reloadPrefs()
  const { pushNotifyItem } = await import('@/services/notify/pushNotifyItem')
  await pushNotifyItem(item(kind))
  return host.calls.some((c) => c.cmd === 'notify_center_push')
}

describe('direct pushes', () => {
  const muted = { mutedUntil: Date.UTC(2030, 0, 1) }
  it.each([
    { prefs: { enabled: false }, kind: 'system', pushed: true },
    { prefs: { quietFrom: '22:00', quietTo: '07:00' }, kind: 'system', pushed: true },
    { prefs: muted, kind: 'system', pushed: true },
    { prefs: { enabled: false }, kind: 'calendar', pushed: false },
    { prefs: { quietFrom: '22:00', quietTo: '07:00' }, kind: 'calendar', pushed: false },
    { prefs: muted, kind: 'calendar', pushed: true },
    { prefs: { ...muted, muteAllowCalendar: false }, kind: 'calendar', pushed: false },
    { prefs: muted, kind: 'chat', pushed: false },
    { prefs: { ...muted, muteAllowChat: true }, kind: 'chat', pushed: true },
    { prefs: muted, kind: 'mail', pushed: false },
    { prefs: {}, kind: 'mail', pushed: true },
  ] as const)('$kind with $prefs: pushed $pushed', async ({ prefs, kind, pushed }) => {
    expect(await pushedWith(prefs, kind)).toBe(pushed)
  })

  it('a failed push is logged and goes no further', async () => {
    host.answers.notify_center_push = () => {
      throw new Error('bad item')
    }
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    expect(await pushedWith({}, 'system')).toBe(true)
    expect(error).toHaveBeenCalledWith('[SH-DISP] notify_center_push FAILED:', expect.any(Error))
    expect(host.calls.map((c) => c.cmd)).toEqual(['notify_center_push'])
  })
})
