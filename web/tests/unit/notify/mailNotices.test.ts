import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { reactive } from 'vue'
import { installFakeHost, type FakeHost } from '../bridge/fakeHost'
import type { MailEvent } from '@/services/notify/mailEvent'

type Pipeline = typeof import('@/services/notify/mailNotices')
let host: FakeHost
let pipeline: Pipeline

function storePrefs(prefs: Record<string, unknown>): void {
  localStorage.setItem('zelvo-notify-prefs', JSON.stringify(prefs))
}

async function start(prefs: Record<string, unknown> = {}): Promise<void> {
  storePrefs(prefs)
  const { wireNotifications } = await import('@/services/notify/wiring')
  await wireNotifications()
  pipeline = await import('@/services/notify/mailNotices')
}

const pushes = () =>
  host.calls
    .filter((c) => c.cmd === 'notify_center_push')
    .map((c) => c.args.item as Record<string, unknown>)
const flashes = () => pushes().filter((i) => String(i.id).startsWith('flash::'))
const rollups = () => pushes().filter((i) => String(i.id).startsWith('rollup::'))
const trayCounts = () =>
  host.calls.filter((c) => c.cmd === 'tray_set_unread_count').map((c) => c.args.count)
const lastTrayCount = () => trayCounts().at(-1)

const inbox = (uid: string, over: Partial<MailEvent> = {}): MailEvent => ({
  source: { kind: 'zqk' },
  mailbox: 'INBOX',
  uid,
  subject: `Subject ${uid}`,
  fromName: `Sender ${uid}`,
  fromEmail: `s${uid}@example.org`,
  ...over,
})

const imap = (uid: string, over: Partial<MailEvent> = {}): MailEvent => ({
  source: { kind: 'imap', accountId: 'acc1' },
  mailbox: 'INBOX',
  uid,
  subject: 'Hello',
  fromName: 'Ann',
  fromEmail: 'ann@example.org',
  ...over,
})

beforeEach(() => {
  vi.resetModules()
  vi.useFakeTimers()
  vi.setSystemTime(new Date(2026, 0, 5, 12, 0))
  host = installFakeHost('main')
  vi.spyOn(console, 'log').mockImplementation(() => undefined)
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
})

afterEach(() => {
  host.uninstall()
  vi.useRealTimers()
  vi.restoreAllMocks()
  localStorage.clear()
})

describe('filters of new mail', () => {
  it('while muted with important mail allowed: flagged notifies, unflagged does not, cleaning does', async () => {
    await start({ mutedUntil: Date.now() + 3600_000, muteAllowImportant: true })
    expect(pipeline.notifyMail(imap('1', { isFlagged: true }))).toBe(true)
    expect(pipeline.notifyMail(imap('2', { isFlagged: false }))).toBe(false)
    const { notifyCleaningResult } = await import('@/services/notify/cleaningResult')
    await notifyCleaningResult({
      accountId: 'acc1',
      jobId: 'abcdef123456',
      sourceMailbox: 'INBOX',
      destMailbox: 'Archive/2025',
      matched: 4,
      moved: 3,
    })
    await flushPromises()
    expect(pushes().map((i) => i.id)).toEqual([
      'flash::imap::acc1::INBOX::1',
      expect.stringMatching(/^cleaning::abcdef123456::\d+$/),
    ])
    expect(pushes()[1]).toMatchObject({
      kind: 'mail',
      title: '🧹 Job abcdef12',
      body: 'Moved 3 messages from INBOX → 2025',
      meta: 'acc1 · matched 4',
      persistent: true,
      route: '/?folder=__imap__%2Facc1%2FArchive%2F2025',
    })
  })

  it('a Sent folder is dropped, notifies with an override, and is dropped again without it', async () => {
    const sent = (uid: string) => imap(uid, { mailbox: 'Sent', mailboxAttributes: ['sent'] })
    await start()
    expect(pipeline.notifyMail(sent('1'))).toBe(false)
    storePrefs({ accountFolderNotify: { acc1: { Sent: true } } })
    window.dispatchEvent(new StorageEvent('storage', { key: 'zelvo-notify-prefs' }))
    expect(pipeline.notifyMail(sent('2'))).toBe(true)
    const { loadNotifyPrefs, saveNotifyPrefs, setFolderNotify } =
      await import('@/services/notify/prefs')
    saveNotifyPrefs(setFolderNotify(loadNotifyPrefs(), 'acc1', 'Sent', null))
    window.dispatchEvent(new StorageEvent('storage', { key: 'zelvo-notify-prefs' }))
    expect(pipeline.notifyMail(sent('3'))).toBe(false)
  })

  it.each([
    { name: 'switched off', prefs: { enabled: false }, event: imap('1') },
    { name: 'mail channel off', prefs: { channels: { mail: false } }, event: imap('1') },
    { name: 'server mail off', prefs: { zqkEnabled: false }, event: inbox('1') },
    { name: 'account silenced', prefs: { accountMail: { acc1: false } }, event: imap('1') },
    {
      name: 'chat channel off',
      prefs: { channels: { chat: false } },
      event: { source: { kind: 'chat', peer: 'bob' }, mailbox: 'Bob', uid: 'm1' } as MailEvent,
    },
  ])('$name: dropped', async ({ prefs, event }) => {
    await start(prefs)
    expect(pipeline.notifyMail(event)).toBe(false)
    expect(trayCounts()).toEqual([])
  })

  it('an account silenced with anything but false still notifies', async () => {
    await start({ accountMail: { acc1: true, acc2: false } })
    expect(pipeline.notifyMail(imap('1'))).toBe(true)
  })

  it('mail from an address the user sent from within 30 s is dropped', async () => {
    await start()
    pipeline.recordOwnSent('Me@Example.org')
    expect(pipeline.notifyMail(inbox('1', { fromEmail: 'me@example.org' }))).toBe(false)
    vi.advanceTimersByTime(30001)
    expect(pipeline.notifyMail(inbox('2', { fromEmail: 'me@example.org' }))).toBe(true)
  })
})

describe('flashes and rollups', () => {
  it('three, then two more, then after the rollup is dismissed one more', async () => {
    await start()
    for (const uid of ['1', '2', '3']) {
      pipeline.notifyMail(inbox(uid))
      vi.advanceTimersByTime(1000)
    }
    await flushPromises()
    expect(flashes()).toHaveLength(3)
    expect(rollups()).toEqual([])
    vi.advanceTimersByTime(5000)
    expect(rollups().at(-1)).toMatchObject({
      id: 'rollup::zqk::INBOX',
      title: '3 new in INBOX',
      body: 'Latest: Subject 3',
      meta: 'ZQK · INBOX',
      persistent: true,
      route: '/?folder=INBOX&uid=3',
    })

    pipeline.notifyMail(inbox('4'))
    pipeline.notifyMail(inbox('5', { subject: '' }))
    vi.advanceTimersByTime(5000)
    expect(rollups().at(-1)).toMatchObject({
      title: '5 new in INBOX',
      body: 'Latest: (no subject)',
    })
    expect(rollups()).toHaveLength(2)

    host.emit('notify_center_dismiss', 'rollup::zqk::INBOX')
    pipeline.notifyMail(inbox('6'))
    vi.advanceTimersByTime(5000)
    expect(rollups().at(-1)).toMatchObject({
      title: 'Sender 6',
      body: 'Subject 6',
      avatar_id: 's6@example.org',
    })
  })

  it('the same UID twice gives one flash', async () => {
    await start()
    pipeline.notifyMail(inbox('7'))
    expect(pipeline.notifyMail(inbox('7'))).toBe(false)
    await flushPromises()
    expect(flashes()).toHaveLength(1)
  })

  it('keeps the newest 256 UIDs of a folder', async () => {
    await start()
    for (let i = 0; i < 257; i++) pipeline.notifyMail(inbox(String(i)))
    expect(pipeline.notifyMail(inbox('256'))).toBe(false)
    expect(pipeline.notifyMail(inbox('1'))).toBe(false)
    expect(pipeline.notifyMail(inbox('0'))).toBe(true)
  })

  it('an IMAP flash names the account, the decoded folder and leads to the message', async () => {
    await start()
    pipeline.notifyMail(imap('42', { mailbox: 'INBOX/Entw&APw-rfe', fromName: '' }))
    await flushPromises()
    expect(flashes()[0]).toEqual({
      id: 'flash::imap::acc1::INBOX/Entw&APw-rfe::42',
      kind: 'mail',
      title: 'ann@example.org',
      body: 'Hello',
      meta: 'acc1 · Entwürfe',
      avatar_id: 'ann@example.org',
      persistent: false,
      auto_dismiss_ms: 5000,
      actions: [],
      route: '/?folder=__imap__%2Facc1%2FINBOX%2FEntw%26APw-rfe&uid=42',
      accent: '139, 92, 246', // acc1: h = 2987984, index 4
    })
  })

  it('a chat message: its own bucket, the peer route, and a focus pop when the push fails', async () => {
    await start()
    host.answers.notify_center_push = () => {
      throw new Error('window gone')
    }
    pipeline.notifyChat({ peer: 'bob@example.org', peerName: 'Bob', body: 'hi', messageId: 'm1' })
    await flushPromises()
    expect(flashes()[0]).toMatchObject({
      id: 'flash::chat::bob@example.org::m1',
      kind: 'chat',
      title: 'Bob',
      meta: 'Chat · Bob',
      route: '/chat?peer=bob%40example.org',
    })
    expect(host.calls.filter((c) => c.cmd === 'window_pop')).toEqual([
      { cmd: 'window_pop', args: { mode: 'focus' } },
    ])
    expect(console.warn).toHaveBeenCalledWith('[NOTIFY-TEST] PUSH FAIL', 'flash', expect.anything())
  })
})

describe('tray count', () => {
  it("follows the inbox's unread counter, not the notices, and is 0 without a tree", async () => {
    const mail = reactive({
      zqkInboundFeed: [] as { uid: string; folder: string }[],
      zqkInboundFeedTick: 0,
      mailboxes: [
        { path: 'INBOX', type: 'inbox', unseen: 7 },
        { path: 'Projects', type: 'folder', unseen: 4 },
      ],
    })
    storePrefs({})
    const { wireNotifications } = await import('@/services/notify/wiring')
    await wireNotifications(mail)
    pipeline = await import('@/services/notify/mailNotices')
    expect(trayCounts()).toEqual([7])

    // an arrival: the server's announcement moves the counter, the flash does not
    mail.zqkInboundFeed.push({ uid: '8', folder: 'INBOX' })
    mail.zqkInboundFeedTick += 1
    mail.mailboxes[0]!.unseen = 8
    await flushPromises()
    expect(flashes()).toHaveLength(1)
    expect(trayCounts()).toEqual([7, 8])

    // reads, dismissals and clears
    mail.mailboxes[0]!.unseen = 2
    mail.mailboxes[1]!.unseen = 0
    await flushPromises()
    host.emit('notify_center_dismiss', String(flashes()[0]!.id))
    host.emit('notify_center_clear', null)
    await flushPromises()
    expect(trayCounts()).toEqual([7, 8, 2])

    mail.mailboxes = []
    await flushPromises()
    expect(lastTrayCount()).toBe(0)
  })
})

describe('sign-out', () => {
  it("empties the notification window and forgets the previous user's notices", async () => {
    await start()
    pipeline.notifyMail(inbox('1'))
    await flushPromises()
    const { dropUserState } = await import('@/protocol/userState')
    await dropUserState()
    expect(host.calls.filter((c) => c.cmd === 'notify_center_clear')).toHaveLength(1)
    // the next user's message with the same UID notifies, and its rollup counts only it
    pipeline.notifyMail(inbox('1', { fromName: 'Other' }))
    vi.advanceTimersByTime(5000)
    await flushPromises()
    expect(flashes()).toHaveLength(2)
    expect(rollups().at(-1)).toMatchObject({ id: 'rollup::zqk::INBOX', title: 'Other' })
  })
})
