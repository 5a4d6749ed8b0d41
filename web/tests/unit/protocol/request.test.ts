import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fakeFetch, fakeInvoke, recordEvents, resetHost, signedIn, xml } from './fakeHost'

vi.mock('@/bridge/native', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/bridge/native')>()),
  invoke: fakeInvoke,
}))

const { initVEXMOClient } = await import('@/protocol/client')
const { beginBulkOperation, endBulkOperation } = await import('@/protocol/bulkGate')
const { setSessionRecovery } = await import('@/protocol/sessionLoss')

function client() {
  const c = initVEXMOClient({ baseUrl: 'http://server.test/' })
  signedIn(c)
  return c
}

beforeEach(() => resetHost())
afterEach(() => {
  vi.unstubAllGlobals()
  setSessionRecovery(null)
})

describe('request documents', () => {
  it('keeps attribute order, puts id last, leaves out undefined, escapes attributes only', async () => {
    const f = fakeFetch(() => xml('<VEXMO/>'))
    vi.stubGlobal('fetch', f.fetch)
    const c = client()
    await c.request('folderOpen', {
      folder: 'a"<b>&\'',
      skipped: undefined,
      mailbox: 'INBOX',
      body: '<x a="1">&amp;</x>',
    })
    expect(f.requests[0]?.url).toBe('http://server.test/Session/S1/sync')
    expect(f.requests[0]?.init.body).toBe(
      '<VEXMO><folderOpen folder="a&quot;&lt;b&gt;&amp;&apos;" mailbox="INBOX" id="req_1">' +
        '<x a="1">&amp;</x></folderOpen></VEXMO>',
    )
    expect(f.requests[0]?.init.headers).toEqual({ 'Content-Type': 'text/xml' })
  })

  it('sends the children of a requestBody element and counts ids per client', async () => {
    const f = fakeFetch(() => xml('<VEXMO/>'))
    vi.stubGlobal('fetch', f.fetch)
    const c = client()
    await c.request('noop')
    const requestBody = c.formRequestBody({
      xmlList: [
        { node: 'index', atts: { from: 0, till: 49 } },
        { node: 'UID', body: { text: '7' } },
      ],
    })
    await c.request('folderBrowse', { folder: 'F', requestBody })
    expect(f.requests[1]?.init.body).toBe(
      '<VEXMO><folderBrowse folder="F" id="req_2"><index from="0" till="49"/><UID>7</UID></folderBrowse></VEXMO>',
    )
  })
})

describe('answers', () => {
  const cases: { name: string; answer: string; data?: string[]; error?: string }[] = [
    {
      name: 'data elements in document order, other ids ignored',
      answer: '<VEXMO><a id="req_1" n="1"/><b id="req_9"/><c id="req_1"/></VEXMO>',
      data: ['a', 'c'],
    },
    {
      name: 'a status beats the data',
      answer: '<VEXMO><a id="req_1"/><response id="req_1" errorText="no such mailbox"/></VEXMO>',
      error: 'no such mailbox',
    },
    {
      name: 'any element with errorText is a status',
      answer: '<VEXMO><folderOpen id="req_1" errorText="locked"/></VEXMO>',
      error: 'locked',
    },
    {
      name: 'an empty errorText',
      answer: '<VEXMO><response id="req_1" errorText=""/></VEXMO>',
      error: 'Unknown error',
    },
    { name: 'a plain status', answer: '<VEXMO><response id="req_1"/></VEXMO>', data: [] },
  ]
  it.each(cases)('$name', async ({ answer, data, error }) => {
    vi.stubGlobal('fetch', fakeFetch(() => xml(answer)).fetch)
    const pending = client().request('x')
    if (error) await expect(pending).rejects.toThrow(error)
    else expect((await pending).data.map((e) => e._tagName)).toEqual(data)
  })

  it('turns elements into plain objects', async () => {
    vi.stubGlobal(
      'fetch',
      fakeFetch(() => xml('<VEXMO><a id="req_1" k="v"><b> t </b><c/></a></VEXMO>')).fetch,
    )
    const { data } = await client().request('x')
    expect(data[0]).toEqual({
      _tagName: 'a',
      id: 'req_1',
      k: 'v',
      _children: [{ _tagName: 'b', _text: 't' }, { _tagName: 'c' }],
    })
  })

  it('hands id-less elements to the handlers before the request settles', async () => {
    vi.stubGlobal(
      'fetch',
      fakeFetch(() => xml('<VEXMO><mailboxModified mailbox="INBOX"/><a id="req_1"/></VEXMO>'))
        .fetch,
    )
    const c = client()
    const seen: string[] = []
    c.onAsync('mailboxModified', (e) => seen.push(`async ${String(e.mailbox)}`))
    await c.request('x').then(() => seen.push('settled'))
    expect(seen).toEqual(['async INBOX', 'settled'])
  })

  it('announces a stale folder handle before failing', async () => {
    vi.stubGlobal(
      'fetch',
      fakeFetch(() =>
        xml('<VEXMO><response id="req_1" errorText="the folder has not been opened"/></VEXMO>'),
      ).fetch,
    )
    const rec = recordEvents(['zelvo:folder-handle-stale'])
    await expect(client().request('folderBrowse')).rejects.toThrow('folder has not been opened')
    expect(rec.events).toHaveLength(1)
    rec.stop()
  })
})

describe('failures', () => {
  it('fails without a session', async () => {
    const c = initVEXMOClient({ baseUrl: 'http://server.test' })
    await expect(c.request('noop')).rejects.toThrow('Not connected')
  })

  it.each([
    { status: 404, recovered: true, error: 'Session recovered — retry request' },
    { status: 550, recovered: false, error: 'Session expired' },
  ])('status $status asks for recovery', async ({ status, recovered, error }) => {
    vi.stubGlobal('fetch', fakeFetch(() => xml('', status)).fetch)
    const reasons: string[] = []
    setSessionRecovery(async (reason) => {
      reasons.push(reason)
      return recovered
    })
    await expect(client().request('noop')).rejects.toThrow(error)
    expect(reasons).toEqual([`Session expired (HTTP ${status})`])
  })

  it('any other status fails with its number', async () => {
    vi.stubGlobal('fetch', fakeFetch(() => xml('oops', 502)).fetch)
    await expect(client().request('noop')).rejects.toThrow('HTTP 502')
  })
})

describe('bulk gate', () => {
  it('queues ordinary requests during a bulk operation and runs them in order after it', async () => {
    const f = fakeFetch(() => xml('<VEXMO/>'))
    vi.stubGlobal('fetch', f.fetch)
    const c = client()
    beginBulkOperation()
    beginBulkOperation()
    const first = c.request('noop')
    const second = c.request('readStatus')
    await c.request('messageMove', { folder: 'F' })
    expect(f.requests.map((r) => String(r.init.body))).toEqual([
      expect.stringContaining('<messageMove'),
    ])
    endBulkOperation()
    await Promise.resolve()
    expect(f.requests).toHaveLength(1)
    endBulkOperation()
    await Promise.all([first, second])
    expect(f.requests.map((r) => /<VEXMO><(\w+)/.exec(String(r.init.body))?.[1])).toEqual([
      'messageMove',
      'noop',
      'readStatus',
    ])
  })

  it('sign-out discards the queue', async () => {
    vi.stubGlobal('fetch', fakeFetch(() => xml('<VEXMO/>')).fetch)
    const c = client()
    beginBulkOperation()
    const queued = expect(c.request('noop')).rejects.toThrow(
      'Session teardown — queued request discarded',
    )
    await c.logout()
    await queued
    endBulkOperation()
  })
})
