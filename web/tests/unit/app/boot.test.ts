import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { installFakeHost, type FakeHost } from '../bridge/fakeHost'

const engine = vi.hoisted(() => ({ initEngine: vi.fn(() => Promise.resolve()) }))
vi.mock('@/engine/facade', () => engine)

const stub = { default: { render: () => null } }
vi.mock('@/views/layout/MainLayout.vue', () => stub)
vi.mock('@/views/mail/MailView.vue', () => stub)
vi.mock('@/views/settings/SettingsView.vue', () => stub)
vi.mock('@/views/notify/NotificationCenter.vue', async () => {
  const { h } = await import('vue')
  return { default: { render: () => h('div', { class: 'notification-center' }) } }
})

let host: FakeHost | null = null

beforeEach(() => {
  vi.resetModules()
  engine.initEngine.mockClear()
  document.body.innerHTML = '<div id="app"></div>'
  ;(window as unknown as { happyDOM: { setURL(u: string): void } }).happyDOM.setURL(
    'http://localhost:3000/index.html',
  )
  vi.spyOn(console, 'log').mockImplementation(() => undefined)
  vi.spyOn(console, 'info').mockImplementation(() => undefined)
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
})

afterEach(() => {
  host?.uninstall()
  host = null
  delete window.__zelvoWindowKind
  vi.restoreAllMocks()
  localStorage.clear()
})

async function boot(): Promise<void> {
  const { boot } = await import('@/app/boot')
  await boot()
  await flushPromises()
}

// Loading the page's modules fresh for each start can take minutes on a machine busy with other
// builds: the waits are bounds for a hang, as the browser tests' are, not deadlines.
const slow = { timeout: 300_000 }
const until = { timeout: 240_000 }

describe('boot', () => {
  it(
    'the notification window mounts its one view and loads no engine or credentials',
    slow,
    async () => {
      host = installFakeHost('notify_center')
      window.__zelvoWindowKind = 'notify_center'
      await boot()
      expect(engine.initEngine).not.toHaveBeenCalled()
      expect(window.location.hash).toBe('#/notify-center')
      await vi.waitFor(
        () => expect(document.querySelector('.notification-center')).not.toBeNull(),
        until,
      )
      expect(document.body.classList.contains('standalone-window')).toBe(true)
      // Only the view's own calls: its listeners, its size and its hiding.
      const viewCalls = ['plugin:event|listen', 'notify_center_resize', 'notify_center_hide']
      expect(host.calls.filter((c) => !viewCalls.includes(c.cmd))).toEqual([])
    },
  )

  it(
    'the main window subscribes, hides on close and routes tray items through the guard',
    slow,
    async () => {
      host = installFakeHost('main')
      await boot()
      expect(engine.initEngine).toHaveBeenCalledTimes(1)
      const listens = host.calls
        .filter((c) => c.cmd === 'plugin:event|listen')
        .map((c) => [c.args.event, c.args.target])
      expect(listens).toEqual([
        ['notify_center_dismiss', { kind: 'Any' }],
        ['notify_center_clear', { kind: 'Any' }],
        ['tray_compose', { kind: 'Any' }],
        ['tray_settings', { kind: 'Any' }],
        ['notify_navigate', { kind: 'Any' }],
        ['ostrane://close-requested', { kind: 'Window', label: 'main' }],
      ])
      expect(host.calls.some((c) => c.cmd === 'get_credential')).toBe(true)
      await vi.waitFor(() => expect(document.querySelector('.login-view')).not.toBeNull(), until)
      expect(window.location.hash).toBe('#/login?redirect=/')

      host.emit('ostrane://close-requested', null)
      await flushPromises()
      expect(host.calls.filter((c) => c.cmd.startsWith('plugin:window|'))).toEqual([
        { cmd: 'plugin:window|hide', args: { label: 'main' } },
      ])

      host.emit('tray_settings', null)
      await vi.waitFor(
        () =>
          expect(decodeURIComponent(window.location.hash)).toBe(
            '#/login?redirect=/settings#notifications',
          ),
        until,
      )
      host.emit('tray_compose', null)
      await vi.waitFor(
        () => expect(decodeURIComponent(window.location.hash)).toBe('#/login?redirect=/?compose=1'),
        until,
      )
    },
  )

  it('an engine that fails to load stops start-up before mounting', slow, async () => {
    host = installFakeHost('main')
    engine.initEngine.mockImplementationOnce(() => Promise.reject(new Error('no wasm')))
    await expect(boot()).rejects.toThrow('no wasm')
    expect(document.getElementById('app')!.innerHTML).toBe('')
    expect(host.calls.filter((c) => c.cmd === 'plugin:event|listen')).toEqual([])
  })
})
