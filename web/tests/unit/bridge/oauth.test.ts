import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { OAUTH_DEADLINE_MS, PROVIDERS, refreshToken, signInWithProvider } from '@/bridge/oauth'
import { installFakeHost, type FakeHost } from './fakeHost'

let host: FakeHost | null = null

beforeEach(() => vi.useFakeTimers())

afterEach(() => {
  host?.uninstall()
  host = null
  vi.useRealTimers()
  vi.restoreAllMocks()
})

function hostWithFlow(pendingPolls: number): FakeHost {
  const h = installFakeHost()
  h.answers.oauth_start = () => ({ state: 'st-1', auth_url: 'https://accounts.example/auth?x=1' })
  let polls = 0
  h.answers.oauth_complete = () =>
    ++polls > pendingPolls
      ? { status: 'complete', access_token: 'at', refresh_token: null, expires_at: 1700000000 }
      : { status: 'pending' }
  return h
}

describe('signInWithProvider', () => {
  it('starts with the set options only, opens the consent page and polls each second', async () => {
    host = hostWithFlow(2)
    const result = signInWithProvider({ preset: 'google', clientId: 'cid', scopes: [] })
    await vi.advanceTimersByTimeAsync(2000)
    await expect(result).resolves.toEqual({
      access_token: 'at',
      refresh_token: null,
      expires_at: 1700000000,
    })
    expect(host.calls.map((c) => c.cmd)).toEqual([
      'oauth_start',
      'plugin:opener|open_url',
      'oauth_complete',
      'oauth_complete',
      'oauth_complete',
    ])
    expect(host.calls[0]!.args).toEqual({ payload: { client_id: 'cid', preset: 'google' } })
    expect(host.calls[1]!.args).toEqual({ url: 'https://accounts.example/auth?x=1' })
    expect(host.calls[2]!.args).toEqual({ stateToken: 'st-1' })
  })

  it('falls back to a new window when the opener fails and still completes', async () => {
    host = hostWithFlow(0)
    host.answers['plugin:opener|open_url'] = () => {
      throw 'Not allowed to open url x'
    }
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const open = vi.spyOn(window, 'open').mockImplementation(() => null)
    await expect(
      signInWithProvider({
        clientId: 'cid',
        clientSecret: 'sec',
        authUrl: 'https://idp/auth',
        tokenUrl: 'https://idp/token',
      }),
    ).resolves.toMatchObject({ access_token: 'at' })
    expect(open).toHaveBeenCalledWith('https://accounts.example/auth?x=1', '_blank')
    expect(host.calls[0]!.args).toEqual({
      payload: {
        client_id: 'cid',
        client_secret: 'sec',
        auth_url: 'https://idp/auth',
        token_url: 'https://idp/token',
      },
    })
  })

  it('gives up after 330 s with the time-out text', async () => {
    host = hostWithFlow(Number.POSITIVE_INFINITY)
    const result = signInWithProvider({ preset: 'google', clientId: 'cid' })
    const settled = vi.fn()
    result.catch(settled)
    await vi.advanceTimersByTimeAsync(OAUTH_DEADLINE_MS - 1000)
    expect(settled).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1000)
    await expect(result).rejects.toThrow('OAuth flow timed out waiting for browser callback')
    expect(OAUTH_DEADLINE_MS).toBe(330000)
  })

  it('passes a provider error unchanged', async () => {
    host = hostWithFlow(0)
    host.answers.oauth_complete = () => {
      throw 'OAuth provider returned error: access_denied'
    }
    await expect(signInWithProvider({ preset: 'google', clientId: 'cid' })).rejects.toBe(
      'OAuth provider returned error: access_denied',
    )
  })
})

describe('outside the host', () => {
  it('both operations refuse before anything is sent', async () => {
    const text = 'OAuth requires Ostrane desktop (browser tessary not supported)'
    await expect(signInWithProvider({ clientId: 'cid' })).rejects.toThrow(text)
    await expect(refreshToken({ tokenUrl: 't', clientId: 'c', refreshToken: 'r' })).rejects.toThrow(
      text,
    )
  })
})

describe('refreshToken', () => {
  it('sends one refresh with the snake_case payload', async () => {
    host = installFakeHost()
    host.answers.oauth_refresh = () => ({ access_token: 'new', refresh_token: 'r2' })
    await expect(
      refreshToken({ tokenUrl: 'https://t', clientId: 'c', clientSecret: 's', refreshToken: 'r' }),
    ).resolves.toEqual({ access_token: 'new', refresh_token: 'r2', expires_at: null })
    expect(host.calls).toEqual([
      {
        cmd: 'oauth_refresh',
        args: {
          payload: {
            token_url: 'https://t',
            client_id: 'c',
            client_secret: 's',
            refresh_token: 'r',
          },
        },
      },
    ])
  })
})

it('Google templates encode the address', () => {
  const google = PROVIDERS.find((p) => p.id === 'google')!
  expect(google.caldavUrlTemplate!('a+b@x.org')).toMatch(/\/caldav\/v2\/a%2Bb%40x\.org\/user\/$/)
  expect(google.carddavUrlTemplate!('a@x.org')).toMatch(
    /\/carddav\/v1\/principals\/a%40x\.org\/lists\/default\/$/,
  )
})
