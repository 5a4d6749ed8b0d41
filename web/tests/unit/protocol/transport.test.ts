import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { callsOf, fakeFetch, fakeInvoke, recordEvents, resetHost, xml } from './fakeHost'

vi.mock('@/bridge/native', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/bridge/native')>()),
  invoke: fakeInvoke,
}))

const { OstraneTransport, isFallbackError } = await import('@/protocol/transport')
const { initVEXMOClient } = await import('@/protocol/client')

afterEach(() => vi.unstubAllGlobals())
beforeEach(() => resetHost(async () => ({ status: 200, body: '<VEXMO/>' })))

const abort = new DOMException('The operation was aborted.', 'AbortError')

describe('falling back to the native proxy', () => {
  it.each([
    { name: 'WebKitGTK "Load failed"', err: new TypeError('Load failed'), fallback: true },
    { name: 'Chromium "Failed to fetch"', err: new TypeError('Failed to fetch'), fallback: true },
    { name: 'any TypeError', err: new TypeError('cancelled'), fallback: true },
    { name: 'NetworkError text', err: new Error('NetworkError when fetching'), fallback: true },
    {
      name: 'certificate text',
      err: new Error('The certificate for this server is invalid'),
      fallback: true,
    },
    { name: 'TLS text', err: new Error('TLS handshake failed'), fallback: true },
    {
      name: 'net::ERR_CERT text',
      err: new Error('net::ERR_CERT_AUTHORITY_INVALID'),
      fallback: true,
    },
    { name: 'an abort', err: abort, fallback: false },
    { name: 'another error', err: new Error('quota exceeded'), fallback: false },
  ])('$name', async ({ err, fallback }) => {
    expect(isFallbackError(err)).toBe(fallback)
    vi.stubGlobal('fetch', fakeFetch(() => Promise.reject(err)).fetch)
    const transport = new OstraneTransport()
    transport.configure('https://server.test/')
    const sent = transport.send({ method: 'POST', path: 'Session/S/sync', body: '<VEXMO/>' })
    if (fallback) {
      await expect(sent).resolves.toEqual({ status: 200, statusText: '', text: '<VEXMO/>' })
      expect(transport.useProxy).toBe(true)
      expect(callsOf('proxy_fetch_status')[0]?.args).toEqual({
        url: 'https://server.test/Session/S/sync',
        method: 'POST',
        body: '<VEXMO/>',
        contentType: 'text/xml',
        cookie: null,
      })
    } else {
      await expect(sent).rejects.toBe(err)
      expect(host()).toEqual([])
    }
  })

  it('an aborted signal never falls back, whatever the error', () => {
    const controller = new AbortController()
    controller.abort()
    expect(isFallbackError(new TypeError('Load failed'), controller.signal)).toBe(false)
  })

  it('stays on the proxy for the session; a failure right after the switch is announced twice', async () => {
    const f = fakeFetch(() => Promise.reject(new TypeError('Load failed')))
    vi.stubGlobal('fetch', f.fetch)
    resetHost(() => Promise.reject('error sending request for url (https://server.test/x)'))
    const rec = recordEvents(['zelvo-vexmo-network-error'])
    const transport = new OstraneTransport()
    transport.configure('https://server.test')
    await expect(transport.send({ method: 'GET', path: '/x' })).rejects.toThrow(
      'error sending request',
    )
    expect(rec.events).toHaveLength(2)
    await expect(transport.send({ method: 'GET', path: '/y' })).rejects.toThrow()
    expect(f.requests).toHaveLength(1)
    expect(rec.events).toHaveLength(3)
    rec.stop()
  })
})

describe('sign-in', () => {
  it('sends the keys in order and masks the password in a proxy failure', async () => {
    const f = fakeFetch(() => Promise.reject(new TypeError('Load failed')))
    vi.stubGlobal('fetch', f.fetch)
    resetHost((_, args) => Promise.reject(`error sending request for url (${String(args.url)})`))
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const client = initVEXMOClient({ baseUrl: 'https://server.test' })
    const failure = await client.login('alice', 'p&ss wörd').catch((e: Error) => e)
    const url = new URL(f.requests[0]?.url ?? '')
    expect([...url.searchParams.keys()]).toEqual([
      'errorAsXML',
      'userName',
      'password',
      'version',
      'x2auth',
      'canUpdatePwd',
      'clientName',
    ])
    expect(url.searchParams.get('password')).toBe('p&ss wörd')
    expect(String(failure)).toContain(
      'error sending request for url (https://server.test/VEXMOLogin/',
    )
    expect(String(failure)).not.toMatch(/p%26ss|p&ss|w%C3%B6rd/)
    expect(JSON.stringify(warn.mock.calls)).not.toMatch(/p%26ss|p&ss/)
    warn.mockRestore()
  })

  it('gives up after 15 s on the direct path without trying the proxy', async () => {
    vi.useFakeTimers()
    vi.stubGlobal(
      'fetch',
      fakeFetch(
        (_, init) =>
          new Promise<Response>((_, reject) =>
            init.signal?.addEventListener('abort', () => reject(abort)),
          ),
      ).fetch,
    )
    const client = initVEXMOClient({ baseUrl: 'https://server.test' })
    const pending = expect(client.login('alice', 'x')).rejects.toThrow(
      'Connection timed out — check server address',
    )
    await vi.advanceTimersByTimeAsync(15000)
    await pending
    expect(callsOf('proxy_fetch')).toEqual([])
    vi.useRealTimers()
  })

  it('reads a refusal and a missing session', async () => {
    vi.stubGlobal(
      'fetch',
      fakeFetch(() => xml('<VEXMOLogin><response errorText="Invalid password"/></VEXMOLogin>'))
        .fetch,
    )
    const client = initVEXMOClient({ baseUrl: 'https://server.test' })
    await expect(client.login('a', 'b')).rejects.toThrow('Invalid password')
    vi.stubGlobal('fetch', fakeFetch(() => xml('<VEXMOLogin/>')).fetch)
    await expect(client.login('a', 'b')).rejects.toThrow('No session in response')
  })
})

function host() {
  return callsOf('proxy_fetch_status')
}
