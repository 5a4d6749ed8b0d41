import { beforeEach, describe, expect, it, vi } from 'vitest'

const request = vi.fn()
const send = vi.fn()
let sessionId = 'S1'
vi.mock('@/protocol/client', () => ({
  getVEXMOClient: () => ({ request, transport: { send }, getSessionId: () => sessionId }),
}))

const { askAccountPresence, readAccountPresence, getAccountPresence } =
  await import('@/services/chat/accountPresence')
const { rosterSet, sendChatState, sendIM } = await import('@/services/chat/requests')

beforeEach(() => {
  request.mockReset()
  send.mockReset()
  sessionId = 'S1'
})

describe('chat requests', () => {
  it('sends an escaped body, the HTML form when given, and answers the id', async () => {
    request.mockResolvedValueOnce({ data: [{ _tagName: 'sendIM', messageId: 'm7' }] })
    expect(await sendIM('bob@x', 'a <b> & "c"', { type: 'chat', html: '<p>a</p>' })).toBe('m7')
    expect(request).toHaveBeenCalledWith('sendIM', {
      peer: 'bob@x',
      type: 'chat',
      subject: undefined,
      body:
        '<body>a &lt;b&gt; &amp; &quot;c&quot;</body>' +
        '<html xmlns="http://jabber.org/protocol/xhtml-im">' +
        '<body xmlns="http://www.w3.org/1999/xhtml"><p>a</p></body></html>',
    })
  })

  it('sends a chat state alone in its namespace', async () => {
    request.mockResolvedValueOnce({ data: [] })
    await sendChatState('bob@x', 'paused')
    expect(request).toHaveBeenCalledWith('sendIM', {
      peer: 'bob@x',
      body: '<paused xmlns="http://jabber.org/protocol/chatstates"/>',
    })
  })

  it('sends one escaped group per group with the roster change', async () => {
    request.mockResolvedValue({ data: [] })
    await rosterSet('bob@x', { subscription: 'update', groups: ['R&D', 'Team'] })
    await rosterSet('bob@x', { subscription: 'remove' })
    expect(request.mock.calls).toEqual([
      [
        'rosterSet',
        {
          peer: 'bob@x',
          subscription: 'update',
          name: undefined,
          body: '<group>R&amp;D</group><group>Team</group>',
        },
      ],
      ['rosterSet', { peer: 'bob@x', subscription: 'remove', name: undefined }],
    ])
  })
})

describe('account presence', () => {
  it('reads both answer forms and skips errors', () => {
    const read = readAccountPresence({
      'a@x': { presence: ['away', 'Back at three'] },
      'b@x': { presence: 'busy', status: 'Call' },
      'c@x': { status: 'none given' },
      'd@x': { error: 'unknown account' },
      'e@x': 'junk',
    })
    expect(Object.fromEntries(read)).toEqual({
      'a@x': { presence: 'away', statusText: 'Back at three' },
      'b@x': { presence: 'busy', statusText: 'Call' },
      'c@x': { presence: 'offline', statusText: 'none given' },
    })
  })

  it('posts the form to the session administration', async () => {
    send.mockResolvedValueOnce({
      status: 200,
      statusText: '',
      text: '{"a@x":{"presence":"online"}}',
    })
    const read = await getAccountPresence(['a@x'])
    expect(read.get('a@x')).toEqual({ presence: 'online', statusText: '' })
    const sent = send.mock.calls[0]?.[0]
    expect(sent).toMatchObject({
      method: 'POST',
      path: '/sessionadmin.wzqk',
      contentType: 'application/x-www-form-urlencoded',
    })
    expect(Object.fromEntries(new URLSearchParams(sent.body))).toEqual({
      session: 'S1',
      op: 'getAccountPresence',
      paramType: 'json',
      param: '["a@x"]',
    })
  })

  it('answers nothing without a session or addresses, or when the server refuses', async () => {
    expect((await getAccountPresence([])).size).toBe(0)
    sessionId = ''
    expect((await getAccountPresence(['a@x'])).size).toBe(0)
    sessionId = 'S1'
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    send.mockResolvedValueOnce({ status: 404, statusText: '', text: '{"error":"no session"}' })
    expect((await getAccountPresence(['a@x'])).size).toBe(0)
    expect(warn).toHaveBeenCalledWith('[IM] getAccountPresence failed:', 404)
    expect(send).toHaveBeenCalledTimes(1)
    warn.mockRestore()
  })

  it('raises a refused answer as its status when asked to tell it from accounts it lacks', async () => {
    send.mockResolvedValueOnce({ status: 500, statusText: '', text: '' })
    await expect(askAccountPresence(['a@x'])).rejects.toMatchObject({
      kind: 'httpStatus',
      status: 500,
      message: 'HTTP 500',
    })
    sessionId = ''
    await expect(askAccountPresence(['a@x'])).rejects.toMatchObject({ kind: 'notConnected' })
  })
})
