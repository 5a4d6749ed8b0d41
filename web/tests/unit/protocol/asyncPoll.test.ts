import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { callsOf, fakeInvoke, recordEvents, resetHost, signedIn } from './fakeHost'

vi.mock('@/bridge/native', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/bridge/native')>()),
  invoke: fakeInvoke,
}))

const { initVEXMOClient } = await import('@/protocol/client')
const { setSessionRecovery } = await import('@/protocol/sessionLoss')

type Answer = { status: number; body: string } | Error

/** Answers the long polls from a script; a poll beyond the script stays open. */
function scriptPolls(answers: Answer[]): void {
  resetHost((cmd) => {
    if (cmd !== 'proxy_fetch_status') return Promise.reject(new Error(`unexpected ${cmd}`))
    const next = answers.shift()
    if (next === undefined) return new Promise(() => undefined)
    return next instanceof Error ? Promise.reject(next) : Promise.resolve(next)
  })
}

const polls = () => callsOf('proxy_fetch_status').map((c) => new URL(String(c.args.url)))
const ok = (body: string) => ({ status: 200, body })

let lost: string[] = []
beforeEach(() => {
  vi.useFakeTimers()
  lost = []
  setSessionRecovery(async (reason) => {
    lost.push(reason)
    return false
  })
})
afterEach(() => {
  vi.useRealTimers()
  setSessionRecovery(null)
})

function started() {
  const client = initVEXMOClient({ baseUrl: 'http://server.test' })
  signedIn(client)
  client.startAsyncPoll()
  return client
}

describe('long poll', () => {
  it('asks with ackSeq, maxWait 20 and the session cookie; takes respSeq, also 0', async () => {
    scriptPolls([ok('<VEXMO respSeq="7"><a/></VEXMO>'), ok('<VEXMO respSeq="0"/>')])
    const client = started()
    client.transport.cookie = 'c1'
    await vi.advanceTimersByTimeAsync(250)
    const urls = polls()
    expect(urls.map((u) => u.searchParams.get('ackSeq'))).toEqual(['0', '7', '0'])
    expect(urls[0]?.pathname).toBe('/Session/S1/')
    expect(urls[0]?.searchParams.get('maxWait')).toBe('20')
    expect(callsOf('proxy_fetch_status')[1]?.args).toMatchObject({
      method: 'GET',
      body: null,
      contentType: null,
      cookie: 'c1',
    })
    client.stopAsyncPoll()
  })

  it('dispatches every child in order, then onAsyncMessage', async () => {
    scriptPolls([ok('<VEXMO respSeq="2"><presence who="b"/><readIM/></VEXMO>')])
    const seen: string[] = []
    const client = initVEXMOClient({
      baseUrl: 'http://server.test',
      onAsyncMessage: (e) => seen.push(`all ${e._tagName}`),
    })
    signedIn(client)
    client.onAsync('presence', () => {
      throw new Error('broken handler')
    })
    client.onAsync('presence', (e) => seen.push(`presence ${String(e.who)}`))
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    client.startAsyncPoll()
    await vi.advanceTimersByTimeAsync(10)
    expect(seen).toEqual(['presence b', 'all presence', 'all readIM'])
    expect(error).toHaveBeenCalledWith('[VEXMO] Handler error for presence:', expect.any(Error))
    error.mockRestore()
    client.stopAsyncPoll()
  })

  it('retries every 2 s without limit; one error event per run, one recovered event after it', async () => {
    const fail = () => new Error('error sending request')
    scriptPolls([fail(), fail(), fail(), fail(), fail(), ok('<VEXMO/>'), fail(), ok('<VEXMO/>')])
    const rec = recordEvents(['zelvo-vexmo-network-error', 'zelvo-vexmo-network-recovered'])
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const client = started()
    await vi.advanceTimersByTimeAsync(1)
    expect(polls()).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(1999)
    expect(polls()).toHaveLength(2)
    await vi.advanceTimersByTimeAsync(8000)
    expect(polls()).toHaveLength(6)
    expect(client.asyncNetworkFailures).toBe(0)
    await vi.advanceTimersByTimeAsync(2200)
    expect(rec.events.map((e) => e.type)).toEqual([
      'zelvo-vexmo-network-error',
      'zelvo-vexmo-network-recovered',
      'zelvo-vexmo-network-error',
      'zelvo-vexmo-network-recovered',
    ])
    expect(new Set(polls().map((u) => u.pathname))).toEqual(new Set(['/Session/S1/']))
    rec.stop()
    warn.mockRestore()
    client.stopAsyncPoll()
  })

  it.each([
    {
      answer: ok('<VEXMO><bye/></VEXMO>'),
      reason: 'Server signaled shutdown (<bye/> in async poll)',
    },
    { answer: { status: 404, body: '' }, reason: 'Session expired (async poll HTTP 404)' },
    { answer: { status: 550, body: '' }, reason: 'Session expired (async poll HTTP 550)' },
  ])('stops and reports a lost session: $reason', async ({ answer, reason }) => {
    scriptPolls([answer, ok('<VEXMO/>')])
    started()
    await vi.advanceTimersByTimeAsync(5000)
    expect(lost).toEqual([reason])
    expect(polls()).toHaveLength(1)
  })

  it('a parse error is logged and the loop goes on', async () => {
    scriptPolls([ok('<VEXMO respSeq="1"><a></VEXMO>'), ok('<VEXMO respSeq="3"/>')])
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    const client = started()
    await vi.advanceTimersByTimeAsync(250)
    expect(polls()).toHaveLength(3)
    expect(client.asyncAckSeq).toBe(3)
    error.mockRestore()
    client.stopAsyncPoll()
  })
})

describe('watchdog', () => {
  it('a round in flight for more than 40 s is stuck', async () => {
    scriptPolls([])
    const client = started()
    await vi.advanceTimersByTimeAsync(40000)
    expect(client.isAsyncPollStuck()).toBe(false)
    await vi.advanceTimersByTimeAsync(1)
    expect(client.isAsyncPollStuck()).toBe(true)
    client.stopAsyncPoll()
  })

  it('without a round, more than 80 s since the last activity is stuck', async () => {
    scriptPolls([ok('<VEXMO><a/></VEXMO>')])
    const client = started()
    await vi.advanceTimersByTimeAsync(1)
    client.stopAsyncPoll()
    client.poll.lastActivityAt = Date.now()
    await vi.advanceTimersByTimeAsync(80000)
    expect(client.isAsyncPollStuck()).toBe(false)
    await vi.advanceTimersByTimeAsync(2)
    expect(client.isAsyncPollStuck()).toBe(true)
  })

  it('600 s without content is stuck once, then the silence counts anew', async () => {
    const empties = Array.from({ length: 400 }, () => ok('<VEXMO respSeq="0"/>'))
    scriptPolls(empties)
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const client = started()
    await vi.advanceTimersByTimeAsync(30000)
    client.stopAsyncPoll()
    const base = Date.now()
    vi.setSystemTime(base + 600001 - 30000)
    expect(client.isAsyncPollStuck()).toBe(true)
    expect(warn).toHaveBeenCalledWith(expect.stringContaining('push channel stalled'))
    vi.setSystemTime(base + 600001 - 30000 + 1000)
    client.poll.lastActivityAt = Date.now()
    expect(client.isAsyncPollStuck()).toBe(false)
    warn.mockRestore()
  })

  it('never stuck without a session; a kick restarts the loop and announces recovery', async () => {
    scriptPolls([])
    const client = initVEXMOClient({ baseUrl: 'http://server.test' })
    expect(client.isAsyncPollStuck()).toBe(false)
    signedIn(client)
    const rec = recordEvents(['zelvo-vexmo-network-recovered'])
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    client.kickAsyncPoll()
    await vi.advanceTimersByTimeAsync(1)
    expect(polls()).toHaveLength(1)
    expect(rec.events).toHaveLength(1)
    rec.stop()
    warn.mockRestore()
    client.stopAsyncPoll()
  })
})
