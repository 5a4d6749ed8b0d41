import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick, ref } from 'vue'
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
  it('server mail arrivals after the cursor notify, with the folder type as attribute', async () => {
    const feeds = await import('@/services/notify/feeds')
    const entries = ref<ArrivalEntry[]>([{ uid: 'old', folder: 'INBOX' }])
    const tick = ref(0)
    feeds.registerArrivalFeed({
      entries: () => entries.value,
      tick: () => tick.value,
      folderType: (f) => (f === 'Sent' ? 'sent' : f === 'INBOX' ? 'inbox' : undefined),
    })
    const { wireNotifications } = await import('@/services/notify/wiring')
    await wireNotifications()

    entries.value = [
      ...entries.value,
      { uid: '1', folder: 'INBOX', from: 'a@example.org' },
      { uid: '2', folder: 'Sent' },
      { folder: 'INBOX' },
      { uid: '3', folder: 'Projects' },
    ]
    tick.value++
    await nextTick()
    await flushPromises()
    expect(flashIds()).toEqual(['flash::zqk::INBOX::1', 'flash::zqk::Projects::3'])

    // A feed that shrank moves the cursor back without notifying.
    entries.value = [{ uid: '4', folder: 'INBOX' }]
    tick.value++
    await nextTick()
    entries.value = [...entries.value, { uid: '5', folder: 'INBOX' }]
    tick.value++
    await nextTick()
    await flushPromises()
    expect(flashIds().slice(2)).toEqual(['flash::zqk::INBOX::5'])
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
