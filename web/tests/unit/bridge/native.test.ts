import { afterEach, describe, expect, it } from 'vitest'
import {
  DESKTOP_MARKER_HOST,
  invoke,
  isDesktopBuild,
  isDesktopHost,
  listen,
  once,
} from '@/bridge/native'
import { chooseHost } from '@/bridge/host'
import { installFakeHost, type FakeHost } from './fakeHost'

let host: FakeHost | null = null

function setUrl(url: string): void {
  ;(window as unknown as { happyDOM: { setURL(u: string): void } }).happyDOM.setURL(url)
}

afterEach(() => {
  host?.uninstall()
  host = null
  delete window.ZELVO_DESKTOP
  delete window.isDesktopApp
  localStorage.clear()
})

describe('environment predicates', () => {
  it('are evaluated on every call', () => {
    expect(isDesktopHost()).toBe(false)
    expect(isDesktopBuild()).toBe(false)
    host = installFakeHost()
    expect(isDesktopHost()).toBe(true)
    expect(isDesktopBuild()).toBe(true)
    host.uninstall()
    expect(isDesktopHost()).toBe(false)
  })

  it('count a marked page as a desktop build only when the mark is exactly true', () => {
    window.ZELVO_DESKTOP = 'yes'
    expect(isDesktopBuild()).toBe(false)
    window.ZELVO_DESKTOP = true
    expect(isDesktopBuild()).toBe(true)
    delete window.ZELVO_DESKTOP
    window.isDesktopApp = true
    expect(isDesktopBuild()).toBe(true)
    expect(isDesktopHost()).toBe(false)
  })

  it('count the marker host name as a desktop build', () => {
    const before = window.location.href
    setUrl(`http://${DESKTOP_MARKER_HOST}:8123/index.html`)
    try {
      expect(isDesktopBuild()).toBe(true)
      expect(isDesktopHost()).toBe(false)
    } finally {
      setUrl(before)
    }
  })

  it('take the stored server address only inside the host', () => {
    localStorage.setItem('vexmo_server', 'https://groupware.example')
    expect(chooseHost().serverBaseUrl()).toBe(window.location.origin)
    host = installFakeHost()
    expect(chooseHost().serverBaseUrl()).toBe('https://groupware.example')
    localStorage.removeItem('vexmo_server')
    expect(chooseHost().serverBaseUrl()).toBe(window.location.origin)
  })
})

describe('calls', () => {
  it('refuse outside the host before anything is sent', async () => {
    await expect(invoke('get_credential', { key: 'k' })).rejects.toThrow('Not running in Ostrane')
    await expect(invoke('console_log_append', { line: 'x' })).rejects.toThrow(
      'Not running in Ostrane',
    )
  })

  it('pass arguments and the host error text unchanged', async () => {
    host = installFakeHost()
    host.answers.get_credential = (args: { key: string }) => `pw-for-${args.key}`
    host.answers.delete_credential = () => {
      throw 'keyring locked'
    }
    await expect(invoke('get_credential', { key: 'zelvo-password' })).resolves.toBe(
      'pw-for-zelvo-password',
    )
    await expect(invoke('delete_credential', { key: 'k' })).rejects.toBe('keyring locked')
    await invoke('notify_center_clear')
    expect(host.calls.at(-1)).toEqual({ cmd: 'notify_center_clear', args: {} })
  })
})

describe('events', () => {
  it('listen with the target, deliver, and stop after unlisten', async () => {
    host = installFakeHost()
    const got: unknown[] = []
    const stop = await listen<string>('notify_navigate', (e) => got.push(e))
    await listen('tray_compose', () => undefined, { target: 'main' })
    expect(host.calls.map((c) => c.args.target)).toEqual([
      { kind: 'Any' },
      { kind: 'AnyLabel', label: 'main' },
    ])
    host.emit('notify_navigate', '/chat?peer=a')
    stop()
    stop()
    host.emit('notify_navigate', '/chat?peer=b')
    expect(got).toEqual([{ event: 'notify_navigate', id: 1, payload: '/chat?peer=a' }])
    expect(host.calls.filter((c) => c.cmd === 'plugin:event|unlisten')).toEqual([
      { cmd: 'plugin:event|unlisten', args: { event: 'notify_navigate', eventId: 1 } },
    ])
  })

  it('once delivers the first event only', async () => {
    host = installFakeHost()
    const got: unknown[] = []
    await once('tray_settings', (e) => got.push(e.payload))
    host.emit('tray_settings', 1)
    host.emit('tray_settings', 2)
    expect(got).toEqual([1])
  })

  it('listen rejects outside the host', async () => {
    await expect(listen('tray_compose', () => undefined)).rejects.toThrow('Not running in Ostrane')
  })
})
