import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { callsOf, fakeFetch, fakeInvoke, recordEvents, resetHost, signedIn, xml } from './fakeHost'

vi.mock('@/bridge/native', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/bridge/native')>()),
  invoke: fakeInvoke,
}))

const { initVEXMOClient } = await import('@/protocol/client')

function eventsBase64(seqs: number[], nuls = 0): string {
  const json = JSON.stringify(seqs.map((seq) => ({ seq, kind: 'mail', payload: { n: seq } })))
  const bytes = new TextEncoder().encode(json + '\0'.repeat(nuls))
  return btoa(String.fromCharCode(...bytes))
}

function hubAnswers(startSeq: unknown) {
  resetHost(async (cmd, args) => {
    if (cmd !== 'proxy_fetch') throw new Error(`unexpected ${cmd}`)
    const op = String(args.url).split('/notify/')[1]
    return op === 'register' ? JSON.stringify({ ok: true, startSeq }) : '{"ok":true}'
  })
}

afterEach(() => vi.unstubAllGlobals())
beforeEach(() => hubAnswers(5))

describe('notification hub', () => {
  it.each([
    {
      form: 'base64 child',
      entry: (b: string) => `<subKey key="events_b64"><base64>${b}</base64></subKey>`,
    },
    { form: 'own text', entry: (b: string) => `<subKey key="events_b64">${b}</subKey>` },
  ])('events 1-12 with 4 seen give 8 notices and one ack ($form, NULs)', async ({ entry }) => {
    const seqs = Array.from({ length: 12 }, (_, i) => i + 1)
    vi.stubGlobal(
      'fetch',
      fakeFetch(() =>
        xml(
          `<VEXMO><getSessionData id="req_1"><wrap>${entry(eventsBase64(seqs, 3))}</wrap></getSessionData></VEXMO>`,
        ),
      ).fetch,
    )
    const client = initVEXMOClient({ baseUrl: 'http://server.test' })
    signedIn(client)
    await client.hub.register('alice', () => undefined)
    expect(client.hub.lastSeenSeq).toBe(4)
    const rec = recordEvents(['zelvo-notify'])
    await client.hub.read(() => client.getSessionData())
    expect(rec.events.map((e) => (e.detail as { payload: { n: number } }).payload.n)).toEqual([
      5, 6, 7, 8, 9, 10, 11, 12,
    ])
    const acks = callsOf('proxy_fetch').filter((c) => String(c.args.url).endsWith('/ack'))
    expect(acks.map((c) => JSON.parse(String(c.args.body)))).toEqual([
      { sessionId: 'S1', upToSeq: 12 },
    ])
    expect(callsOf('proxy_fetch')[0]?.args).toEqual({
      url: 'http://server.test/sys/zelvogw.wzqk/notify/register',
      method: 'POST',
      body: '{"account":"alice","sessionId":"S1"}',
      contentType: 'application/json',
      cookie: null,
    })
    rec.stop()
  })

  it('nothing new: no notice and no ack; a startSeq that is no number counts as 1', async () => {
    hubAnswers('x')
    vi.stubGlobal(
      'fetch',
      fakeFetch(() =>
        xml(
          `<VEXMO><getSessionData id="req_1"><subKey key="events_b64">${eventsBase64([0])}</subKey></getSessionData></VEXMO>`,
        ),
      ).fetch,
    )
    const client = initVEXMOClient({ baseUrl: 'http://server.test' })
    signedIn(client)
    await client.hub.register('alice', () => undefined)
    expect(client.hub.lastSeenSeq).toBe(0)
    const rec = recordEvents(['zelvo-notify'])
    await client.hub.read(() => client.getSessionData())
    expect(rec.events).toEqual([])
    expect(callsOf('proxy_fetch').filter((c) => String(c.args.url).endsWith('/ack'))).toEqual([])
    rec.stop()
  })

  it('a refused registration leaves the channel off and logs it; a hub failure gives null', async () => {
    resetHost(() => Promise.reject('error sending request'))
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const client = initVEXMOClient({ baseUrl: 'http://server.test' })
    signedIn(client)
    const onRegistered = vi.fn()
    await client.hub.register('alice', onRegistered)
    expect(client.hub.registered).toBe(false)
    expect(onRegistered).not.toHaveBeenCalled()
    expect(warn).toHaveBeenCalledWith(
      '[notify] helper register failed; running without live mail-push (cache hydration still ran)',
    )
    expect(await client.notifyHttp('ack', {})).toBeNull()
    warn.mockRestore()
  })
})
