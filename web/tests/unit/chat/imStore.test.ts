import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { ElementObject } from '@/protocol/xml'

const handlers = new Map<string, (element: ElementObject) => void>()
const request = vi.fn()
vi.mock('@/protocol/client', () => ({
  getVEXMOClient: () => ({
    request,
    getUserName: () => 'alice',
    getSessionId: () => '',
    onAsync: (name: string, handler: (element: ElementObject) => void) => {
      handlers.set(name, handler)
      return () => handlers.delete(name)
    },
  }),
}))
vi.mock('@/services/avatars/profile', () => ({ readProfileOf: () => Promise.resolve(null) }))
const chatRequests = {
  rosterList: vi.fn(),
  listPastChats: vi.fn(),
  sendIM: vi.fn(),
  sendChatState: vi.fn(),
  rosterSet: vi.fn(),
  fileBytesReader: () => readLog,
}
const readLog = vi.fn()
vi.mock('@/services/chat/requests', () => chatRequests)
const presenceSet = vi.fn()
vi.mock('@/services/chat/presenceSet', () => ({ presenceSet }))

const { useIMStore } = await import('@/stores/im')
const { usePresenceStore } = await import('@/stores/presence')
const { NETWORK_RECOVERED_EVENT } = await import('@/protocol/events')

const push = (tag: string, rest: Partial<ElementObject> = {}): void =>
  handlers.get(tag)?.({ _tagName: tag, ...rest })
const text = (peer: string, body: string): void =>
  push('readIM', { peer, _children: [{ _tagName: 'body', _text: body }] })

async function started() {
  const store = useIMStore()
  await store.initialize()
  return store
}

beforeEach(() => {
  setActivePinia(createPinia())
  vi.useFakeTimers()
  handlers.clear()
  request.mockReset().mockResolvedValue({ id: '', data: [] })
  chatRequests.rosterList.mockReset().mockResolvedValue({
    roster: [
      {
        jid: 'bob@x',
        name: 'Bob',
        groups: ['Team'],
        presence: 'away',
        statusText: '',
        subscription: 'both',
      },
    ],
    pendingSubscriptions: ['nora@x'],
  })
  chatRequests.listPastChats.mockReset().mockResolvedValue([])
  readLog.mockReset().mockRejectedValue(new Error('file not found'))
  chatRequests.sendIM.mockReset().mockResolvedValue('m1')
  chatRequests.rosterSet.mockReset().mockResolvedValue(undefined)
  presenceSet.mockReset().mockResolvedValue(undefined)
})
afterEach(() => {
  useIMStore().reset()
  vi.useRealTimers()
})

describe('incoming messages', () => {
  it.each([
    [59000, 1],
    [61000, 2],
  ])('the same text again after %i ms shows %i time(s)', async (gap, count) => {
    const store = await started()
    text('bob@x', 'hi')
    vi.advanceTimersByTime(gap)
    text('bob@x', 'hi')
    expect(store.chats[0]?.messages).toHaveLength(count)
  })

  it('clears the typing mark 10 s after composing, or at once on paused', async () => {
    const store = await started()
    push('readIM', { peer: 'bob@x', _children: [{ _tagName: 'composing' }] })
    vi.advanceTimersByTime(9999)
    expect(store.chats[0]?.composing).toBe(true)
    vi.advanceTimersByTime(1)
    expect(store.chats[0]?.composing).toBe(false)
    push('readIM', { peer: 'bob@x', _children: [{ _tagName: 'composing' }] })
    push('readIM', { peer: 'bob@x', _children: [{ _tagName: 'paused' }] })
    expect(store.chats[0]?.composing).toBe(false)
  })

  it.each([
    ['another chat', false, false, 1, 1],
    ['the active chat', true, false, 0, 0],
    ['a muted chat', false, true, 1, 0],
  ])('counts and notices a message for %s', async (_case, active, muted, unread, notices) => {
    const store = await started()
    store.getOrCreateChat('bob@x')
    if (active) await store.selectChat('bob@x')
    if (muted) store.toggleMute('bob@x')
    text('bob@x', 'hello <b>')
    expect(store.chats[0]?.unread).toBe(unread)
    expect(store.chatNotifications).toHaveLength(notices)
    expect(store.totalUnread).toBe(unread)
  })
})

describe('presence and roster pushes', () => {
  it('takes requests once, adds unknown addresses, keys presence by bare address', async () => {
    const store = await started()
    push('presence', { peer: 'nora@x', type: 'subscribe' })
    push('presence', { peer: 'Carol@X/desk' })
    push('presence', { peer: 'bob@x', type: 'unavailable' })
    expect(store.subscriptionRequests.map((r) => r.jid)).toEqual(['nora@x'])
    expect(store.presenceMap['carol@x']).toEqual({ presence: 'online', statusText: '' })
    expect(store.onlineBuddies.map((b) => b.jid)).toEqual(['carol@x'])
    expect(store.offlineBuddies.map((b) => b.jid)).toEqual(['bob@x'])
  })

  it('keeps the presence of addresses outside the roster when the roster is read again', async () => {
    const store = await started()
    store.setPresence('zoe@y', 'not-on-server', '')
    await store.loadRoster()
    expect(store.presenceMap['zoe@y']).toEqual({ presence: 'not-on-server', statusText: '' })
    expect(store.presenceMap['bob@x']).toEqual({ presence: 'away', statusText: '' })
  })

  it('removes a contact on "remove" and drops its request on "none"', async () => {
    const store = await started()
    push('rosterItem', { peer: 'nora@x', subscription: 'none', ask: 'subscribe' })
    expect(store.subscriptionRequests).toEqual([])
    expect(store.pendingOutgoingSubscriptions.map((b) => b.jid)).toEqual(['nora@x'])
    push('rosterItem', { peer: 'bob@x', subscription: 'remove' })
    expect(store.buddies.map((b) => b.jid)).toEqual(['nora@x'])
  })

  it('answers requests and adds contacts with the right roster change', async () => {
    const store = await started()
    await store.acceptSubscription('nora@x')
    await store.rejectSubscription('frank@x')
    await store.addBuddy(' carol@x ', 'Carol', 'Friends')
    await store.removeBuddy('bob@x')
    await store.changeBuddyGroup('bob@x')
    expect(chatRequests.rosterSet.mock.calls).toEqual([
      ['nora@x', { subscription: 'subBoth' }],
      ['frank@x', { subscription: 'unsubscribed' }],
      ['carol@x', { subscription: 'subBoth', groups: ['Friends'], name: 'Carol' }],
      ['bob@x', { subscription: 'remove' }],
      ['bob@x', { subscription: 'update', groups: [] }],
    ])
    expect(store.subscriptionRequests).toEqual([])
  })
})

describe('start and recovery', () => {
  it('goes on after a failed bind and re-binds in order after the network came back', async () => {
    const error = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    request.mockImplementation((op: string) =>
      op === 'signalBind'
        ? Promise.reject(new Error('signal binding refused'))
        : Promise.resolve({ data: [] }),
    )
    const store = await started()
    expect(chatRequests.listPastChats).toHaveBeenCalled()
    expect(error).toHaveBeenCalledWith('[IM] signalBind failed:', expect.any(Error))
    usePresenceStore().currentPresence = 'busy'
    request.mockClear()
    window.dispatchEvent(new CustomEvent(NETWORK_RECOVERED_EVENT))
    await vi.waitFor(() => expect(presenceSet).toHaveBeenCalledWith('busy', { statusText: '' }))
    expect(request.mock.calls.map((c) => [c[0], String(c[1]?.clientID ?? '')])).toEqual([
      ['signalUnbind', ''],
      ['signalBind', expect.stringMatching(/^im-recovery-\d+$/)],
    ])
    expect(store.initialized).toBe(true)
    error.mockRestore()
  })

  it('sends a message: pending, then delivered; a failure stays undelivered and raises', async () => {
    const store = await started()
    const sending = store.sendMessage('bob@x', 'one')
    expect(store.chats[0]?.messages[0]).toMatchObject({ pending: true, delivered: false })
    await sending
    expect(store.chats[0]?.messages[0]).toMatchObject({ pending: false, delivered: true })
    chatRequests.sendIM.mockRejectedValueOnce(new Error('unknown peer: bob@x'))
    await expect(store.sendMessage('bob@x', 'two')).rejects.toThrow('unknown peer')
    expect(store.chats[0]?.messages[1]).toMatchObject({ pending: false, delivered: false })
    expect(chatRequests.sendIM).toHaveBeenCalledWith('bob@x', 'one', { type: 'chat' })
  })
})

describe('history', () => {
  it('a second load while one reads waits for that read and reads nothing more', async () => {
    const line = new TextEncoder().encode('20260105T120000\t<\thello\n')
    let answer: (value: { bytes: Uint8Array; fileSize: number }) => void = () => undefined
    readLog
      .mockReset()
      .mockImplementation((position: number, limit: number) =>
        position === 0 && limit === 1
          ? new Promise((resolve) => (answer = resolve))
          : Promise.resolve({ bytes: line, fileSize: line.length }),
      )
    const store = await started()
    const first = store.selectChat('bob@x')
    const second = store.loadChatHistory('bob@x')
    answer({ bytes: line.slice(0, 1), fileSize: line.length })
    await second
    expect(store.chats.find((c) => c.peer === 'bob@x')?.messages.map((m) => m.body)).toEqual([
      'hello',
    ])
    await first
    expect(readLog).toHaveBeenCalledTimes(2)
  })
})
