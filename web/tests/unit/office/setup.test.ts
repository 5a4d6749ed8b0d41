// Setting the office editor up: which preferences make it available, the bridge's registration
// and its failures, and a sign-out that leaves nothing for the next user.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { HttpCallOptions, HttpCallResult } from '@/services/files/httpCall'

const prefs: Record<string, string> = {}
const httpCall = vi.fn<(url: string, options: HttpCallOptions) => Promise<HttpCallResult>>()

vi.mock('@/services/prefs/serverPrefs', () => ({ prefText: (key: string) => prefs[key] ?? '' }))
vi.mock('@/services/files/httpCall', () => ({
  httpCall: (url: string, options: HttpCallOptions) => httpCall(url, options),
}))

const setup = await import('@/services/office/officeSetup')

const logged: string[] = []
beforeEach(() => {
  setup.officeLogout()
  for (const key of Object.keys(prefs)) delete prefs[key]
  httpCall.mockReset().mockResolvedValue({ responseCode: 200, body: '{"token":"tok-1"}' })
  logged.length = 0
  for (const m of ['log', 'warn'] as const) {
    vi.spyOn(console, m).mockImplementation((...args: unknown[]) => {
      logged.push(args.map(String).join(' '))
    })
  }
})
afterEach(() => vi.restoreAllMocks())

describe('set-up', () => {
  it('registers once with the held credentials and becomes available', async () => {
    Object.assign(prefs, { CollaboraUrl: 'https://office.test', WopiBridgeUrl: 'http://b.test/' })
    setup.holdCredentials('alice', 'alice-secret')
    await setup.initOffice()
    await setup.initOffice()
    expect(httpCall).toHaveBeenCalledOnce()
    const [url, options] = httpCall.mock.calls[0] ?? []
    expect(url).toBe('http://b.test/register')
    expect(options).toMatchObject({
      method: 'POST',
      contentType: 'application',
      contentSubtype: 'json',
    })
    expect(JSON.parse(options?.body ?? '')).toEqual({ username: 'alice', password: 'alice-secret' })
    expect(setup.officeAvailable.value).toBe(true)
    expect(setup.officeServers().token).toBe('tok-1')
    expect(logged.join('\n')).not.toContain('alice-secret')
  })

  it.each([
    ['no office server', {}, 'No CollaboraUrl configured, Collabora disabled'],
    [
      'an office server but no bridge',
      { CollaboraUrl: 'https://office.test' },
      'No WopiBridgeUrl configured, Collabora disabled',
    ],
  ])('%s: unavailable, nothing registered', async (_what, values, line) => {
    Object.assign(prefs, values)
    setup.holdCredentials('alice', 'alice-secret')
    await setup.initOffice()
    expect(setup.officeAvailable.value).toBe(false)
    expect(httpCall).not.toHaveBeenCalled()
    expect(logged).toContain(line)
  })

  it('tries again once an office server is configured', async () => {
    setup.holdCredentials('alice', 'alice-secret')
    await setup.initOffice()
    Object.assign(prefs, { CollaboraUrl: 'https://office.test', WopiBridgeUrl: 'http://b.test' })
    await setup.initOffice()
    expect(setup.officeAvailable.value).toBe(true)
  })

  it.each([
    [
      { responseCode: 401, body: '{"error":"invalid credentials"}' },
      'HTTP 401: {"error":"invalid credentials"}',
    ],
    [{ responseCode: 200, body: '{"user":"alice"}' }, 'No token in response'],
    [{ responseCode: 200, body: 'not json' }, 'No token in response'],
  ])('a refused registration leaves it unavailable: %j', async (answer, message) => {
    Object.assign(prefs, { CollaboraUrl: 'https://office.test', WopiBridgeUrl: 'http://b.test' })
    httpCall.mockResolvedValue(answer)
    setup.holdCredentials('alice', 'alice-secret')
    await setup.initOffice()
    expect(setup.officeAvailable.value).toBe(false)
    expect(logged).toContain(`Bridge registration failed: ${message}`)
  })

  it('sign-out forgets the token: the next user registers with their own', async () => {
    Object.assign(prefs, { CollaboraUrl: 'https://office.test', WopiBridgeUrl: 'http://b.test' })
    setup.holdCredentials('alice', 'alice-secret')
    await setup.initOffice()
    setup.officeLogout()
    expect(setup.officeAvailable.value).toBe(false)
    expect(setup.officeServers().token).toBe('')
    setup.holdCredentials('bob', 'bob-secret')
    await setup.initOffice()
    expect(JSON.parse(httpCall.mock.calls[1]?.[1].body ?? '').username).toBe('bob')
  })
})
