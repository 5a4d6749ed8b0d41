import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { callsOf, fakeFetch, fakeInvoke, host, resetHost, signedIn, xml } from './fakeHost'

vi.mock('@/bridge/native', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/bridge/native')>()),
  invoke: fakeInvoke,
  isDesktopHost: () => true,
}))
const stored = vi.hoisted(() => ({ password: 'alice-secret' as string | null }))
vi.mock('@/bridge/credentials', () => ({
  getStoredCredentials: () =>
    stored.password === null
      ? null
      : { server: 'http://server.test', username: 'alice', password: stored.password },
}))

const { initVEXMOClient } = await import('@/protocol/client')
const supervisor = await import('@/protocol/supervisor')
const { beginBulkOperation, endBulkOperation } = await import('@/protocol/bulkGate')
// The notification window shows the connection's changes, as in the page.
const { followServerConnection } = await import('@/services/notify/serverConnection')
followServerConnection()
const { installSessionPhases, sessionPhases } = await import('@/protocol/sessionPhases')
const nothingInstalled = sessionPhases()

// The steps a recovery runs: the mail side's and the presence's, recorded.
const recovery = vi.hoisted(() => ({ steps: [] as string[], openFolders: [] as string[] }))
vi.mock('@/services/mail/sessionSteps', () => ({
  openFolderPaths: () => recovery.openFolders,
  clearFolderCache: () => void recovery.steps.push('clearFolderCache'),
  requestFolderSync: (p: string) => void recovery.steps.push(`sync ${p}`),
}))
vi.mock('@/stores/presence', () => ({
  usePresenceStore: () => ({
    reset: () => void recovery.steps.push('presenceReset'),
    initialize: () => {
      throw new Error('presence down')
    },
  }),
}))
const { installSessionLifecycle, registerArea } = await import('@/session/lifecycle')

/** The native side: the recovery test answers `tierOne`, hub calls succeed, polls stay open. */
function nativeSide(tierOne: { status: number; body: string }) {
  resetHost(async (cmd, args) => {
    if (cmd === 'proxy_fetch_status' && args.method === 'POST') return tierOne
    if (cmd === 'proxy_fetch_status') return new Promise(() => undefined)
    if (cmd === 'proxy_fetch') return '{"ok":true,"startSeq":1}'
    return null
  })
}

const pushed = () => callsOf('notify_center_push').map((c) => (c.args.item as { id: string }).id)

let client: ReturnType<typeof initVEXMOClient>
let quiet: ReturnType<typeof vi.spyOn>[] = []

beforeEach(() => {
  vi.useFakeTimers()
  quiet = (['log', 'warn', 'debug', 'error'] as const).map((m) =>
    vi.spyOn(console, m).mockImplementation(() => undefined),
  )
  stored.password = 'alice-secret'
  nativeSide({ status: 404, body: '' })
  vi.stubGlobal('fetch', fakeFetch(() => xml('<VEXMO/>')).fetch)
  client = initVEXMOClient({ baseUrl: 'http://server.test' })
  signedIn(client)
})

afterEach(() => {
  supervisor.cleanupSession()
  client.stopAsyncPoll()
  vi.unstubAllGlobals()
  vi.useRealTimers()
  quiet.forEach((s) => s.mockRestore())
})

describe('heartbeat', () => {
  it('sends nothing within 30 s of a successful request, then checks every 10 s', async () => {
    const f = fakeFetch(() => xml('<VEXMO/>'))
    vi.stubGlobal('fetch', f.fetch)
    client.lastRequestSuccessAt = Date.now()
    supervisor.initializeSession()
    expect(supervisor.getSessionState()).toBe('active')
    await vi.advanceTimersByTimeAsync(20000)
    expect(f.requests).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(10000)
    expect(f.requests.map((r) => String(r.init.body))).toEqual([
      expect.stringContaining('<noop id="req_1"'),
    ])
  })

  it('a noop without answer for 45 s fails; one lost notice, then one restored notice', async () => {
    let answer: (r: Response) => void = () => undefined
    vi.stubGlobal(
      'fetch',
      fakeFetch(() => new Promise<Response>((resolve) => (answer = resolve))).fetch,
    )
    supervisor.initializeSession()
    const check = supervisor.noop()
    await vi.advanceTimersByTimeAsync(44999)
    expect(supervisor.getSessionState()).toBe('active')
    await vi.advanceTimersByTimeAsync(1)
    expect(await check).toBe(false)
    expect(supervisor.getSessionState()).toBe('error')
    expect(supervisor.sessionStateRef.value).toBe('error')
    answer(xml('<VEXMO/>'))
    await vi.advanceTimersByTimeAsync(1)
    expect(supervisor.getSessionState()).toBe('error')
    expect(callsOf('notify_center_push')[0]?.args.item).toEqual({
      id: 'connection::zqk::lost',
      kind: 'system',
      title: 'ZQK disconnected',
      body: 'Reconnecting… (noop wall-clock timeout)',
      meta: 'ZQK',
      persistent: true,
      actions: [],
    })
    vi.stubGlobal('fetch', fakeFetch(() => xml('<VEXMO/>')).fetch)
    expect(await supervisor.noop()).toBe(true)
    await vi.advanceTimersByTimeAsync(1)
    expect(callsOf('notify_center_dismiss').map((c) => c.args.id)).toEqual([
      'connection::zqk::lost',
      'connection::zqk::reconnected',
      'connection::zqk::lost',
    ])
    expect(callsOf('notify_center_push')[1]?.args.item).toMatchObject({
      id: 'connection::zqk::reconnected',
      title: 'ZQK reconnected',
      body: 'Server connection restored.',
      persistent: false,
      auto_dismiss_ms: 6000,
    })
  })

  it('a new page life takes away the loss notice an earlier one left, announcing nothing', async () => {
    supervisor.initializeSession()
    await vi.advanceTimersByTimeAsync(1)
    expect(callsOf('notify_center_dismiss').map((c) => c.args.id)).toEqual([
      'connection::zqk::lost',
    ])
    expect(pushed()).toEqual([])
    // sign-out and a new sign-in: the same again
    supervisor.cleanupSession()
    supervisor.initializeSession()
    await vi.advanceTimersByTimeAsync(1)
    expect(callsOf('notify_center_dismiss')).toHaveLength(2)
    expect(pushed()).toEqual([])
  })

  it('sends no check while a bulk operation holds the queue', async () => {
    const f = fakeFetch(() => xml('<VEXMO/>'))
    vi.stubGlobal('fetch', f.fetch)
    supervisor.initializeSession()
    beginBulkOperation()
    await vi.advanceTimersByTimeAsync(60000)
    expect(f.requests).toHaveLength(0)
    expect(supervisor.getSessionState()).toBe('active')
    endBulkOperation()
    await vi.advanceTimersByTimeAsync(10000)
    expect(f.requests).toHaveLength(1)
  })

  it('network errors change nothing during a bulk operation', async () => {
    supervisor.initializeSession()
    beginBulkOperation()
    window.dispatchEvent(
      new CustomEvent('zelvo-vexmo-network-error', { detail: { message: 'Load failed' } }),
    )
    await vi.advanceTimersByTimeAsync(1)
    expect(supervisor.getSessionState()).toBe('active')
    expect(pushed()).toEqual([])
    endBulkOperation()
    window.dispatchEvent(
      new CustomEvent('zelvo-vexmo-network-error', { detail: { message: 'Load failed' } }),
    )
    expect(supervisor.getSessionState()).toBe('error')
    await vi.advanceTimersByTimeAsync(1)
    expect(pushed()[0]).toBe('connection::zqk::lost')
  })
})

describe('recovery', () => {
  it('two refusals at once: one Tier 1 test and one new sign-in, with a new urlID', async () => {
    const f = fakeFetch((url) =>
      url.includes('/VEXMOLogin/')
        ? xml('<VEXMOLogin><session urlID="S2" userName="alice" x2auth="0"/></VEXMOLogin>')
        : url.includes('/Session/S1/')
          ? xml('', 404)
          : xml('<VEXMO/>'),
    )
    vi.stubGlobal('fetch', f.fetch)
    supervisor.initializeSession()
    const results = await Promise.all([
      client.request('noop').catch((e: Error) => e.message),
      client.request('readStatus').catch((e: Error) => e.message),
    ])
    expect(results).toEqual([
      'Session recovered — retry request',
      'Session recovered — retry request',
    ])
    expect(
      host.calls.filter((c) => c.cmd === 'proxy_fetch_status' && c.args.method === 'POST'),
    ).toHaveLength(1)
    expect(f.requests.filter((r) => r.url.includes('/VEXMOLogin/'))).toHaveLength(1)
    expect(client.getSessionId()).toBe('S2')
    expect(supervisor.getSessionState()).toBe('active')
  })

  it('Tier 1 success keeps the session and runs the re-initialisation in order', async () => {
    nativeSide({ status: 200, body: '<VEXMO><response id="recover"/></VEXMO>' })
    const steps = recovery.steps
    recovery.openFolders = ['INBOX', '__imap__/a/INBOX', '__local__/x', 'Work']
    installSessionLifecycle()
    registerArea('chat', {
      reset: () => void steps.push('imReset'),
      initialize: () => void steps.push('imInitialize'),
    })
    expect(await supervisor.triggerSessionExpired('test')).toBe(true)
    expect(steps).toEqual([
      'clearFolderCache',
      'sync INBOX',
      'sync Work',
      'imReset',
      'presenceReset',
      'imInitialize',
    ])
    expect(callsOf('proxy_fetch_status')[0]?.args).toEqual({
      url: 'http://server.test/Session/S1/sync',
      method: 'POST',
      body: '<VEXMO><noop id="recover"/></VEXMO>',
      contentType: 'text/xml',
      cookie: null,
    })
    expect(client.getSessionId()).toBe('S1')
    registerArea('chat', null)
    installSessionPhases(nothingInstalled)
  })

  it.each([
    { name: 'an errorText', body: '<VEXMO><response errorText="gone"/></VEXMO>' },
    { name: 'a bye', body: '<VEXMO><bye/></VEXMO>' },
  ])('Tier 1 with $name and no stored password: expired with a lost notice', async ({ body }) => {
    nativeSide({ status: 200, body })
    stored.password = null
    supervisor.initializeSession()
    expect(await supervisor.triggerSessionExpired('Session expired (HTTP 404)')).toBe(false)
    await vi.advanceTimersByTimeAsync(1)
    expect(supervisor.getSessionState()).toBe('expired')
    expect(pushed()).toEqual(['connection::zqk::lost'])
  })

  it('a recovery that hangs gives up after 60 s', async () => {
    resetHost(() => new Promise(() => undefined))
    const result = supervisor.triggerSessionExpired('stuck')
    await vi.advanceTimersByTimeAsync(60000)
    expect(await result).toBe(false)
    expect(supervisor.getSessionState()).toBe('expired')
  })
})
