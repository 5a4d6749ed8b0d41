import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import type { MessageSummary } from '@/bridge/imap'
import { BASELINE_KEPT, baselineKey } from '@/services/imap/baseline'
import { useImapStore } from '@/stores/imap'
import { installFakeHost, type FakeHost } from '../bridge/fakeHost'

const notified = vi.hoisted(() => [] as { mailbox: string; uid?: string; subject?: string }[])
vi.mock('@/services/notify/mailNotices', () => ({
  notifyMail: (e: { mailbox: string; uid?: string; subject?: string }) => {
    notified.push(e)
    return true
  },
}))

const jobRuns = vi.hoisted(() => [] as { mailbox: string; uids: number[] }[])
vi.mock('@/services/cleaning/liveRun', () => ({
  runLiveCleaningJobs: async (_account: string, mailbox: string, uids: number[]) => {
    jobRuns.push({ mailbox, uids })
  },
}))

const BASELINE_FILE = '/cache/__imap_seen_uids___cache.json'
const ACCOUNT = 'acc-1'
const KEY = baselineKey(ACCOUNT, 'INBOX')

let host: FakeHost
let files: Map<string, string>
let writes: number
let listing: number[]
let listGate: Promise<void> | null

const summary = (uid: number): MessageSummary => ({
  uid: String(uid),
  mailbox: 'INBOX',
  subject: `Subject ${uid}`,
  from: [{ name: `Sender ${uid}`, email: `s${uid}@example.org` }],
  to: [],
  cc: [],
  date: '2026-01-05T10:00:00Z',
  flags: [],
  size: 100,
  has_attachments: false,
})
const range = (from: number, to: number) =>
  Array.from({ length: to - from + 1 }, (_, i) => from + i)

function storedEntry(): string[] | undefined {
  const text = files.get(BASELINE_FILE)
  return text ? (JSON.parse(text) as Record<string, string[]>)[KEY] : undefined
}

async function start(): Promise<ReturnType<typeof useImapStore>> {
  const store = useImapStore()
  await store.init()
  await flushPromises()
  return store
}

async function arrive(type = 'new_mail'): Promise<void> {
  host.emit('imap_event', JSON.stringify({ type, account_id: ACCOUNT, mailbox: 'INBOX', count: 1 }))
  await flushPromises()
}

beforeEach(() => {
  setActivePinia(createPinia())
  notified.length = 0
  jobRuns.length = 0
  files = new Map()
  writes = 0
  listing = []
  listGate = null
  host = installFakeHost()
  host.answers = {
    imap_list_accounts: [
      { id: ACCOUNT, name: 'Work', email: 'me@work.example', imap_host: 'imap.work.example' },
    ],
    imap_list_mailboxes: [
      {
        path: 'INBOX',
        name: 'INBOX',
        mailbox_type: 'inbox',
        total: 0,
        unseen: 0,
        children: [],
        attributes: [],
      },
    ],
    imap_list_messages: async () => {
      const snapshot = listing.map(summary)
      if (listGate) await listGate
      return snapshot
    },
    get_cache_file_path: ({ username }: { username: string }) => `/cache/${username}_cache.json`,
    read_cache_file: ({ filePath }: { filePath: string }) => files.get(filePath) ?? '',
    write_cache_file: ({ filePath, content }: { filePath: string; content: string }) => {
      writes++
      files.set(filePath, content)
      return true
    },
  }
})

afterEach(async () => {
  vi.useRealTimers()
  await useImapStore().flushBaseline()
  useImapStore().$reset()
  host.uninstall()
})

describe('new mail against the seen-UID baseline', () => {
  it.each([
    { name: 'first look', before: null, now: range(1, 5), notices: 0, jobs: 0 },
    { name: '25 new', before: [1, 2], now: range(1, 27), notices: 25, jobs: 25 },
    { name: '26 new', before: [1, 2], now: range(1, 28), notices: 0, jobs: 26 },
    { name: 'nothing new, one gone', before: [1, 2, 3], now: [1, 3], notices: 0, jobs: 0 },
    { name: 'a UID that left and returns', before: [1, 3], now: [1, 2, 3], notices: 1, jobs: 1 },
  ])('$name raises $notices notices and runs jobs on $jobs', async ({ before, now, ...want }) => {
    if (before) files.set(BASELINE_FILE, JSON.stringify({ [KEY]: before.map(String) }))
    await start()
    listing = now
    await arrive()
    expect(notified).toHaveLength(want.notices)
    expect(jobRuns.map((r) => r.uids.length)).toEqual(want.jobs > 0 ? [want.jobs] : [])
    await useImapStore().flushBaseline()
    expect(storedEntry()).toEqual(now.map(String))
  })

  it('a new message notice carries its subject, mailbox and UID', async () => {
    files.set(BASELINE_FILE, JSON.stringify({ [KEY]: ['1'] }))
    await start()
    listing = [1, 2]
    await arrive('mailbox_changed')
    expect(notified).toEqual([
      expect.objectContaining({ mailbox: 'INBOX', uid: '2', subject: 'Subject 2' }),
    ])
  })

  it('a stored entry cut to the last 50,000 counts every lower UID as seen', async () => {
    const kept = range(10001, 10000 + BASELINE_KEPT).map(String)
    files.set(BASELINE_FILE, `\uFEFF${JSON.stringify({ [KEY]: kept })}`)
    await start()
    listing = [...range(1, 10000 + BASELINE_KEPT), 70001]
    await arrive()
    expect(notified.map((n) => n.uid)).toEqual(['70001'])
  })

  it('the file keeps UIDs sorted numerically, the last 50,000 of each mailbox', async () => {
    await start()
    listing = [...range(1, BASELINE_KEPT + 5)].reverse()
    await arrive()
    await useImapStore().flushBaseline()
    const entry = storedEntry()!
    expect(entry).toHaveLength(BASELINE_KEPT)
    expect(entry.slice(0, 3)).toEqual(['6', '7', '8'])
    expect(entry.at(-1)).toBe(String(BASELINE_KEPT + 5))
  })

  it('events during a check run it once more, and each arrival notifies once', async () => {
    files.set(BASELINE_FILE, JSON.stringify({ [KEY]: ['1'] }))
    await start()
    let open!: () => void
    listGate = new Promise((r) => (open = r))
    listing = [1, 2]
    await arrive()
    listing = [1, 2, 3]
    await arrive()
    await arrive('mailbox_changed')
    listGate = null
    open()
    await flushPromises()
    expect(notified.map((n) => n.uid)).toEqual(['2', '3'])
    expect(host.calls.filter((c) => c.cmd === 'imap_list_messages')).toHaveLength(2)
  })

  it('many changes within 500 ms make one write', async () => {
    vi.useFakeTimers()
    files.set(BASELINE_FILE, JSON.stringify({ [KEY]: ['1'] }))
    const store = useImapStore()
    const started = store.init()
    await vi.runAllTimersAsync()
    await started
    for (const n of [2, 3, 4]) {
      listing = range(1, n)
      await arrive()
    }
    expect(writes).toBe(0)
    await vi.advanceTimersByTimeAsync(499)
    expect(writes).toBe(0)
    await vi.advanceTimersByTimeAsync(1)
    expect(writes).toBe(1)
    expect(storedEntry()).toEqual(['1', '2', '3', '4'])
  })

  it('an unreadable file leaves the baseline empty: the next look is a first look', async () => {
    files.set(BASELINE_FILE, '\uFEFFnot json')
    await start()
    listing = [1, 2]
    await arrive()
    expect(notified).toHaveLength(0)
  })
})
