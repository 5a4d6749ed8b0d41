import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick, reactive, ref } from 'vue'
import { flushPromises } from '@vue/test-utils'
import { installFakeHost, type FakeHost } from '../bridge/fakeHost'
import type { ArrivalEntry, ChatNoticeEntry } from '@/services/notify/feeds'

let host: FakeHost

beforeEach(() => {
  vi.resetModules()
  host = installFakeHost('main')
  vi.spyOn(console, 'log').mockImplementation(() => undefined)
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
})

afterEach(() => {
  host.uninstall()
  vi.restoreAllMocks()
  localStorage.clear()
})

const flashIds = () =>
  host.calls
    .filter((c) => c.cmd === 'notify_center_push')
    .map((c) => (c.args.item as { id: string }).id)

describe('sources registered before and after the wiring', () => {
  it('server mail arrivals notify with their folder type; a full feed still yields the new ones', async () => {
    const store = reactive({
      zqkInboundFeed: [{ uid: 'old', folder: 'INBOX' }] as ArrivalEntry[],
      zqkInboundFeedTick: 1,
      mailboxes: [
        { path: 'INBOX', type: 'inbox', children: [{ path: 'INBOX/Sent', type: 'sent' }] },
        { path: 'Projects', type: 'folder' },
      ],
    })
    const arrive = async (...entries: ArrivalEntry[]) => {
      // The store keeps its newest three arrivals.
      store.zqkInboundFeed = [...store.zqkInboundFeed, ...entries].slice(-3)
      store.zqkInboundFeedTick += entries.length
      await nextTick()
      await flushPromises()
    }
    const { wireNotifications } = await import('@/services/notify/wiring')
    await wireNotifications(store)

    await arrive(
      { uid: '1', folder: 'INBOX', from: 'a@example.org' },
      { uid: '2', folder: 'INBOX/Sent' },
      { folder: 'INBOX' },
    )
    await arrive({ uid: '3', folder: 'Projects' })
    await arrive({ uid: '4', folder: 'INBOX' })
    expect(flashIds()).toEqual([
      'flash::zqk::INBOX::1',
      'flash::zqk::Projects::3',
      'flash::zqk::INBOX::4',
    ])

    // A reset store starts counting again without notifying what it holds.
    store.zqkInboundFeed = [{ uid: '9', folder: 'INBOX' }]
    store.zqkInboundFeedTick = 1
    await nextTick()
    await arrive({ uid: '5', folder: 'INBOX' })
    expect(flashIds().slice(3)).toEqual(['flash::zqk::INBOX::5'])
  })

  it('chat notices added after wiring notify once each', async () => {
    const { wireNotifications } = await import('@/services/notify/wiring')
    await wireNotifications()
    const feeds = await import('@/services/notify/feeds')
    const list = ref<ChatNoticeEntry[]>([{ peer: 'old', body: 'x' }])
    feeds.registerChatNotices(() => list.value)
    list.value = [...list.value, { peer: 'bob', name: 'Bob', body: 'hi', timestamp: 1000 }]
    await nextTick()
    await flushPromises()
    expect(flashIds()).toEqual(['flash::chat::bob::chat-bob-1000'])
  })
})
