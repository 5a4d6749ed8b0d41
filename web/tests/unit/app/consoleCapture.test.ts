import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { formatConsoleLine } from '@/app/diagnostics/consoleLine'
import { forgetSecret, rememberSecret } from '@/bridge/secretValues'
import { installFakeHost, type FakeHost } from '../bridge/fakeHost'

const originals = {
  log: console.log,
  info: console.info,
  warn: console.warn,
  error: console.error,
}
let host: FakeHost | null = null

/** Installs the capture in a fresh module instance over silenced console functions. */
async function capture(): Promise<boolean> {
  for (const name of ['log', 'info', 'warn', 'error'] as const) console[name] = vi.fn()
  vi.resetModules()
  const { installConsoleCapture } = await import('@/app/diagnostics/consoleCapture')
  return installConsoleCapture()
}

const lines = () =>
  host!.calls.filter((c) => c.cmd === 'console_log_append').map((c) => String(c.args.line))

beforeEach(() => {
  vi.useFakeTimers()
  vi.setSystemTime(new Date('2026-01-02T03:04:05.678Z'))
})

afterEach(() => {
  Object.assign(console, originals)
  host?.uninstall()
  host = null
  localStorage.clear()
  vi.useRealTimers()
})

describe('console line', () => {
  it('writes time, level and arguments', () => {
    const err = new Error('boom')
    err.stack = 'Error: boom\n    at here'
    const circular: Record<string, unknown> = {}
    circular.self = circular
    expect(formatConsoleLine('WARN', ['[x]', { a: 1 }], new Date())).toBe(
      '2026-01-02T03:04:05.678Z [WARN] [x] {"a":1}',
    )
    expect(formatConsoleLine('ERROR', ['[Main]', err, undefined, 5, null], new Date())).toBe(
      '2026-01-02T03:04:05.678Z [ERROR] [Main] Error: boom\n    at here  5 null',
    )
    expect(formatConsoleLine('LOG', [circular, 10n], new Date())).toBe(
      '2026-01-02T03:04:05.678Z [LOG] [object Object] 10',
    )
  })

  it('masks passwords, codes, session ids and cookies', () => {
    rememberSecret('hunter2-pw')
    const line = formatConsoleLine(
      'LOG',
      [
        '[VEXMO] POST https://gw.example/Session/AbC123xyz/sync?password=pw1&user=ann',
        { userName: 'ann', password: 'p', urlID: 'AbC123xyz', code: '123456', status: 'E42' },
        'login failed for hunter2-pw',
        'Set-Cookie: sid=abcdef; HttpOnly',
        '<login user="ann" password="pw2"/>',
      ],
      new Date(),
    )
    forgetSecret('hunter2-pw')
    for (const secret of ['AbC123xyz', 'pw1', 'pw2', '123456', 'hunter2-pw', 'abcdef']) {
      expect(line).not.toContain(secret)
    }
    expect(line).toContain('"userName":"ann"')
    expect(line).toContain('"status":"E42"')
    expect(line).toContain('/Session/***/sync')
  })
})

describe('console capture', () => {
  it('copies each wrapped level to the native log and still calls the console', async () => {
    host = installFakeHost()
    expect(await capture()).toBe(true)
    const shown = console.warn
    console.warn('[x]', { a: 1 })
    console.info('[BOOT-TRACE] +3ms boot() entered')
    console.debug('not wrapped')
    expect(lines()).toEqual([
      '2026-01-02T03:04:05.678Z [WARN] [x] {"a":1}',
      '2026-01-02T03:04:05.678Z [INFO] [BOOT-TRACE] +3ms boot() entered',
    ])
    expect(shown).not.toBe(originals.warn)
  })

  it('folds a flood of "Not connected" into one line per 5 s with the dropped count', async () => {
    host = installFakeHost()
    await capture()
    for (let i = 0; i < 30; i++) {
      console.error('[VEXMO] poll failed', new Error('Not connected'))
      vi.advanceTimersByTime(100)
    }
    expect(lines()).toHaveLength(1)
    vi.setSystemTime(new Date('2026-01-02T03:04:10.678Z'))
    console.error('Error: Not connected')
    expect(lines()).toHaveLength(2)
    expect(lines()[1]).toBe(
      "2026-01-02T03:04:10.678Z [ERROR] Error: Not connected (suppressed 29 'Not connected' spam events in last 5s)",
    )
    console.log('[Main] other lines pass')
    expect(lines()).toHaveLength(3)
  })

  it('is off with the switch at "0" and outside the host', async () => {
    host = installFakeHost()
    localStorage.setItem('zelvo-console-tail', '0')
    expect(await capture()).toBe(false)
    console.log('x')
    expect(lines()).toEqual([])
    host.uninstall()
    host = null
    localStorage.clear()
    expect(await capture()).toBe(false)
  })

  it('never throws into the caller', async () => {
    host = installFakeHost()
    host.answers.console_log_append = () => {
      throw 'disk full'
    }
    await capture()
    const hostile = {
      toJSON() {
        throw new Error('no')
      },
    }
    expect(() => console.log(hostile)).not.toThrow()
    expect(() => console.log('plain')).not.toThrow()
    await vi.runAllTimersAsync()
  })
})

describe('failures nobody caught', () => {
  it('reach the native log from a component, a rejection and the window', async () => {
    host = installFakeHost()
    await capture()
    const { createApp, defineComponent, h, nextTick, ref } = await import('vue')
    const { reportUncaughtFailures, reportUncaughtIn } =
      await import('@/app/diagnostics/uncaughtFailures')
    reportUncaughtFailures()
    const broken = ref(false)
    const app = createApp(
      defineComponent(() => () => {
        if (broken.value) throw new Error('render broke')
        return h('p', 'fine')
      }),
    )
    reportUncaughtIn(app)
    app.mount(document.createElement('div'))
    broken.value = true
    await nextTick()
    const rejection = Object.assign(new Event('unhandledrejection'), {
      reason: new Error('nobody waited'),
    })
    window.dispatchEvent(rejection)
    window.dispatchEvent(new ErrorEvent('error', { error: new Error('left every handler') }))
    app.unmount()
    expect(lines().map((l) => l.split('\n')[0])).toEqual([
      '2026-01-02T03:04:05.678Z [ERROR] [Main] Uncaught error in render function: Error: render broke',
      '2026-01-02T03:04:05.678Z [ERROR] [Main] Unhandled rejection: Error: nobody waited',
      '2026-01-02T03:04:05.678Z [ERROR] [Main] Uncaught exception: Error: left every handler',
    ])
  })
})
