import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeHost, type FakeHost } from './fakeHost'

type Credentials = typeof import('@/bridge/credentials')
let creds: Credentials
let host: FakeHost | null = null
let keyring: Map<string, string>

/** A fresh page: the module's memory starts empty, as after a restart. */
async function loadPage(inHost: boolean): Promise<void> {
  host?.uninstall()
  host = null
  if (inHost) {
    host = installFakeHost()
    host.answers.get_credential = ({ key }: { key: string }) => keyring.get(key) ?? null
    host.answers.store_credential = ({ key, value }: { key: string; value: string }) =>
      void keyring.set(key, value)
    host.answers.delete_credential = ({ key }: { key: string }) => void keyring.delete(key)
  }
  vi.resetModules()
  creds = await import('@/bridge/credentials')
}

const commands = () => host?.calls.map((c) => c.cmd) ?? []

beforeEach(() => {
  keyring = new Map()
  localStorage.clear()
})

afterEach(() => {
  host?.uninstall()
  host = null
  delete window.ZELVO_DESKTOP
})

describe('password modes', () => {
  it('first start in the host: persistent; the keyring carries the password to the next start', async () => {
    await loadPage(true)
    expect(creds.getPasswordMode()).toBe('persistent')
    await creds.storeCredentials('https://gw.example', 'ann', 's3cret!')
    expect(creds.getStoredCredentials()).toEqual({
      server: 'https://gw.example',
      username: 'ann',
      password: 's3cret!',
    })
    await vi.waitFor(() => expect(keyring.get('zelvo-password')).toBe('s3cret!'))

    await loadPage(true)
    expect(creds.canAutoRelogin()).toBe(false)
    await creds.preloadCredentials()
    expect(creds.canAutoRelogin()).toBe(true)
    expect(creds.getStoredCredentials()?.password).toBe('s3cret!')
  })

  it('switching to session deletes the keyring entry and keeps memory; none forgets it', async () => {
    await loadPage(true)
    await creds.storeCredentials('https://gw.example', 'ann', 's3cret!')
    await vi.waitFor(() => expect(keyring.has('zelvo-password')).toBe(true))
    localStorage.setItem('zelvo-desktop-pw', 'protected')

    await creds.setPasswordMode('session')
    expect(keyring.has('zelvo-password')).toBe(false)
    expect(localStorage.getItem('zelvo-desktop-pw')).toBeNull()
    expect(creds.getStoredCredentials()?.password).toBe('s3cret!')

    await creds.setPasswordMode('none')
    expect(creds.getStoredCredentials()).toBeNull()
    expect(creds.canAutoRelogin()).toBe(false)
  })

  it('sign-out in mode session forgets the password and keeps the login', async () => {
    await loadPage(true)
    await creds.setPasswordMode('session')
    await creds.storeCredentials('https://gw.example', 'ann', 's3cret!')
    await creds.clearStoredCredentials()
    expect(creds.getStoredCredentials()).toBeNull()
    expect(creds.getStoredLogin()).toEqual({ server: 'https://gw.example', username: 'ann' })
    expect(commands().filter((c) => c === 'store_credential')).toEqual([])
    expect(commands().at(-1)).toBe('delete_credential')
  })

  it('sign-out in mode persistent leaves the keyring entry', async () => {
    await loadPage(true)
    await creds.storeCredentials('https://gw.example', 'ann', 's3cret!')
    await vi.waitFor(() => expect(keyring.has('zelvo-password')).toBe(true))
    await creds.clearStoredCredentials()
    expect(creds.getStoredCredentials()).toBeNull()
    expect(keyring.get('zelvo-password')).toBe('s3cret!')
  })

  it('a plain browser page: mode none and nothing stored', async () => {
    await loadPage(false)
    expect(creds.getPasswordMode()).toBe('none')
    await creds.storeCredentials('https://gw.example', 'ann', 's3cret!')
    expect(localStorage.length).toBe(0)
    expect(creds.getStoredCredentials()).toBeNull()
  })

  it('a marked desktop page outside the host keeps the password for the session only', async () => {
    window.ZELVO_DESKTOP = true
    await loadPage(false)
    expect(creds.getPasswordMode()).toBe('session')
    await creds.storeCredentials('https://gw.example', 'ann', 's3cret!')
    expect(creds.canAutoRelogin()).toBe(true)
  })

  it('a failing keyring never stops the sign-in', async () => {
    await loadPage(true)
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    host!.answers.store_credential = () => {
      throw 'keyring locked'
    }
    host!.answers.get_credential = () => {
      throw 'keyring locked'
    }
    await creds.storeCredentials('https://gw.example', 'ann', 's3cret!')
    expect(creds.getStoredCredentials()?.password).toBe('s3cret!')
    await vi.waitFor(() =>
      expect(warn).toHaveBeenCalledWith('[Desktop] Keyring storage failed:', 'keyring locked'),
    )
    await loadPage(true)
    host!.answers.get_credential = () => {
      throw 'keyring locked'
    }
    await creds.preloadCredentials()
    expect(warn).toHaveBeenCalledWith('[Desktop] Keyring pre-load failed:', 'keyring locked')
    expect(creds.canAutoRelogin()).toBe(false)
    warn.mockRestore()
  })

  it('unreadable stored login gives nothing and is logged', async () => {
    await loadPage(true)
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    localStorage.setItem('zelvo-desktop-credentials', '{broken')
    expect(creds.getStoredCredentials()).toBeNull()
    expect(warn.mock.calls[0]?.[0]).toBe('[Desktop] Failed to get credentials:')
    warn.mockRestore()
  })
})
