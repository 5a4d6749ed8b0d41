import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { confirmRequest, settle } from '@/stores/confirm'
import { clearFolderCache } from '@/services/mail/folderHandles'
import type { MailMessage } from '@/services/mail/types'
import { updateCachedPref } from '@/services/prefs/serverPrefs'
import { useMailStore } from '@/stores/mail'
import { fakeServer, row, type Handler } from './fakeServer'

vi.mock('@/engine/loader', () => import('./realEngine').then((m) => m.loaderWithRealEngine()))

const init: Handler = (op, id) =>
  `<folderReport id="${id}" folder="${op.attrs.folder}" mode="init" messages="120" UIDValidity="7" syncID="1.1"/>`

function browse(count: number): Handler {
  return (op, id) => {
    const index = op.element.querySelector('index')
    const from = Number(index?.getAttribute('from'))
    const till = Math.min(Number(index?.getAttribute('till')), count - 1)
    let out = ''
    for (let i = from; i <= till; i += 1) {
      out += `<folderReport id="${id}" index="${i}" UID="${count - i}">${row(count - i)}</folderReport>`
    }
    return out
  }
}

const msg = (uid: string, folder = 'INBOX'): MailMessage => ({
  uid,
  folder,
  from: 'a@x',
  to: '',
  toList: [],
  subject: uid,
  date: '2026-01-01T00:00:00',
  size: 1,
  flags: [],
  hasAttachment: false,
  read: false,
  flagged: false,
})

beforeEach(() => {
  setActivePinia(createPinia())
  clearFolderCache()
  updateCachedPref('MailNotify', 'NO')
})
afterEach(() => vi.useRealTimers())

describe('loading folders', () => {
  it('shows positions 0 to 49, then loadMore appends the next 50 after 300 ms', async () => {
    const srv = fakeServer({ folderOpen: init, folderClose: () => '', folderBrowse: browse(120) })
    const store = useMailStore()
    await store.loadEmails('INBOX')
    expect(store.emails).toHaveLength(50)
    expect(store.totalEmailCount).toBe(120)
    vi.useFakeTimers()
    const more = store.loadMore()
    await vi.advanceTimersByTimeAsync(299)
    expect(srv.names().filter((n) => n === 'folderBrowse')).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(1)
    await more
    expect(store.emails.map((m) => m.uid).slice(49, 51)).toEqual(['71', '70'])
    expect(store.emails).toHaveLength(100)
  })

  it('offers no more than the folder holds, whatever count the server gave', async () => {
    fakeServer({ folderOpen: init, folderClose: () => '', folderBrowse: browse(3) })
    const store = useMailStore()
    await store.loadEmails('Drafts')
    expect([store.emails.length, store.totalEmailCount]).toEqual([3, 3])

    setActivePinia(createPinia())
    clearFolderCache()
    fakeServer({ folderOpen: init, folderClose: () => '', folderBrowse: browse(60) })
    const other = useMailStore()
    await other.loadEmails('INBOX')
    expect(other.totalEmailCount).toBe(120)
    vi.useFakeTimers()
    const more = other.loadMore()
    await vi.advanceTimersByTimeAsync(300)
    await more
    expect([other.emails.length, other.totalEmailCount]).toEqual([60, 60])
  })

  it('runs a quick second click for another folder afterwards; the same folder is dropped', async () => {
    const srv = fakeServer({ folderOpen: init, folderClose: () => '', folderBrowse: browse(3) })
    const store = useMailStore()
    const first = store.loadEmails('Projects')
    void store.loadEmails('Projects')
    void store.loadEmails('Archive')
    void store.loadEmails('Drafts')
    await first
    await vi.waitFor(() => expect(store.loading).toBe(false))
    await vi.waitFor(() => expect(store.currentFolder).toBe('Drafts'))
    const opened = srv.log.filter((o) => o.name === 'folderOpen').map((o) => o.attrs.mailbox)
    expect(opened).toEqual(['Projects', 'Drafts'])
  })
})

describe('live updates', () => {
  it('flushes once per frame: a hidden folder gets its counters but no rows', async () => {
    vi.useFakeTimers()
    const store = useMailStore()
    store.mailboxes = [
      {
        name: 'INBOX',
        path: 'INBOX',
        messages: 1,
        unseen: 0,
        mailboxClass: '',
        type: 'inbox',
        encrypted: false,
        children: [],
      },
      {
        name: 'Projects',
        path: 'Projects',
        messages: 1,
        unseen: 0,
        mailboxClass: '',
        type: 'folder',
        encrypted: false,
        children: [
          {
            name: 'Deep',
            path: 'Projects/Deep',
            messages: 0,
            unseen: 0,
            mailboxClass: '',
            type: 'folder',
            encrypted: false,
            children: [],
          },
        ],
      },
    ]
    store.emails = [msg('1')]
    const log = vi.spyOn(console, 'log').mockImplementation(() => undefined)
    store.applyMailboxUpdate('INBOX', { mode: 'added', uid: '2', email: msg('2') })
    store.applyMailboxUpdate('INBOX', { mode: 'added', uid: '3', email: msg('3') })
    store.applyMailboxUpdate('Projects/Deep', {
      mode: 'added',
      uid: '9',
      email: msg('9', 'Projects/Deep'),
    })
    store.applyMailboxUpdate('Projects/Deep', { mode: 'counter', messageCount: 5, unseenCount: 2 })
    expect(store.emails.map((m) => m.uid)).toEqual(['1'])
    await vi.advanceTimersByTimeAsync(20)
    expect(store.emails.map((m) => m.uid)).toEqual(['2', '3', '1'])
    expect(store.findMailboxCount('Projects/Deep')).toBe(5)
    expect(log.mock.calls.filter((c) => String(c[0]).startsWith('[Mail] live batch'))).toHaveLength(
      1,
    )
    log.mockRestore()
  })
})

describe('the folder tree', () => {
  it('takes the counts reported while it loads, never older ones over its own', async () => {
    let asked!: () => void
    const listing = new Promise<void>((r) => (asked = r))
    let answer!: () => void
    const answered = new Promise<void>((r) => (answer = r))
    const entry = (id: string, path: string, messages: number, unseen: number) =>
      `<mailbox id="${id}" mailbox="${path}" Messages="${messages}" Unseen="${unseen}"/>`
    fakeServer({
      mailboxList: async (_op, id) => {
        asked()
        await answered
        return entry(id, 'INBOX', 7, 2) + entry(id, 'Projects', 3, 0)
      },
      mailboxSubList: () => '',
    })
    const store = useMailStore()
    store.registerAsyncHandlers()
    const report = (folder: string, messageCount: number, unseenCount: number) =>
      window.dispatchEvent(
        new CustomEvent('zelvo:folder-report', { detail: { folder, messageCount, unseenCount } }),
      )
    // an opening of INBOX before this load (an earlier visit of the mail view)
    report('INBOX', 5, 1)
    store.flushNow()
    const loaded = store.loadMailboxes()
    await listing
    report('Projects', 4, 1)
    answer()
    await loaded
    store.flushNow()
    const counts = (path: string) => {
      const node = store.mailboxes.find((n) => n.path === path)
      return [node?.messages, node?.unseen]
    }
    expect([counts('INBOX'), counts('Projects')]).toEqual([
      [7, 2],
      [4, 1],
    ])
    store.$reset()
  })
})

describe('multi-message actions', () => {
  async function loaded(handlers: Record<string, Handler>) {
    const srv = fakeServer({
      folderOpen: init,
      folderClose: () => '',
      folderBrowse: browse(3),
      ...handlers,
    })
    const store = useMailStore()
    await store.loadEmails('INBOX')
    return { srv, store }
  }

  it('asks no confirmation for one message, asks for two, and none when suppressed', async () => {
    const { srv, store } = await loaded({ messageMark: () => '' })
    store.setSelected(['3'])
    await store.markSelectedAsRead()
    expect(confirmRequest.value).toBeNull()
    store.setSelected(['3', '2'])
    const asked = store.markSelectedAsRead()
    await vi.waitFor(() => expect(confirmRequest.value?.message).toBe('Mark 2 messages as read?'))
    settle(false)
    await asked
    expect(srv.names().filter((n) => n === 'messageMark')).toHaveLength(1)
    store.bulkConfirmSuppressed = true
    await store.markSelectedAsUnread()
    expect(confirmRequest.value).toBeNull()
    expect(srv.names().filter((n) => n === 'messageMark')).toHaveLength(2)
  })

  it.each([
    [
      'mark read',
      'messageMark',
      (s: ReturnType<typeof useMailStore>) => s.markSelectedAsRead(),
      'Failed to mark as read',
    ],
    [
      'delete',
      'messageMove',
      (s: ReturnType<typeof useMailStore>) => s.deleteSelected(),
      'Failed to delete',
    ],
    [
      'move',
      'messageMove',
      (s: ReturnType<typeof useMailStore>) => s.moveSelected('Archive'),
      'Failed to move',
    ],
    [
      'flag',
      'messageMark',
      (s: ReturnType<typeof useMailStore>) => s.toggleFlagged('INBOX', '2'),
      null,
    ],
  ])('%s is undone when the server refuses', async (_name, op, act, text) => {
    const { store } = await loaded({
      [op]: () => {
        throw new Error('refused')
      },
    })
    store.bulkConfirmSuppressed = true
    store.setSelected(['2'])
    const before = store.emails.map((m) => ({ uid: m.uid, flags: m.flags }))
    await act(store)
    expect(store.emails.map((m) => ({ uid: m.uid, flags: m.flags }))).toEqual(before)
    // a flag change the server refuses is undone quietly: its caller gets false
    expect(store.error).toBe(text)
  })

  it("this session's reads and deletes move the unread counter; a refusal puts it back", async () => {
    let refuse = false
    const { store } = await loaded({
      messageMark: () => {
        if (refuse) throw new Error('refused')
        return ''
      },
      messageMove: () => '',
    })
    const inbox = (unseen: number) => ({
      name: 'INBOX',
      path: 'INBOX',
      messages: 3,
      unseen,
      mailboxClass: '',
      type: 'inbox' as const,
      encrypted: false,
      children: [],
    })
    store.mailboxes = [inbox(3)]
    const unseen = () => store.currentMailbox?.unseen
    store.bulkConfirmSuppressed = true
    // the server tells only the user's other sessions of these changes
    const steps: [string, string[], () => Promise<void>, number][] = [
      ['read one', ['3'], store.markSelectedAsRead, 2],
      ['read it again and one more', ['3', '2'], store.markSelectedAsRead, 1],
      ['unread both', ['3', '2'], store.markSelectedAsUnread, 3],
      // 1 is read first (3 -> 2)
      ['delete a read one and an unread one', ['2', '1'], store.deleteSelected, 1],
    ]
    for (const [name, uids, act, expected] of steps) {
      if (name.startsWith('delete')) {
        store.setSelected(['1'])
        await store.markSelectedAsRead()
      }
      store.setSelected(uids)
      await act()
      expect([name, unseen()]).toEqual([name, expected])
    }
    refuse = true
    store.setSelected(['3'])
    await store.markSelectedAsRead()
    expect(store.error).toBe('Failed to mark as read')
    expect(unseen()).toBe(1)
  })

  it('confirms a delete of two with the trash named', async () => {
    const { store } = await loaded({ messageMove: () => '' })
    store.setSelected(['1', '2'])
    const done = store.deleteSelected()
    await vi.waitFor(() =>
      expect(confirmRequest.value?.message).toBe('Delete 2 messages? They will be moved to Trash.'),
    )
    settle(true)
    await done
    expect(store.emails.map((m) => m.uid)).toEqual(['3'])
  })
})

describe('a click on a mail notice', () => {
  it('opens the folder it names and selects its message', async () => {
    fakeServer({ folderOpen: init, folderClose: () => '', folderBrowse: browse(120) })
    const store = useMailStore()
    const { createRouter, createMemoryHistory } = await import('vue-router')
    const router = createRouter({
      history: createMemoryHistory(),
      routes: [{ path: '/', component: { template: '<div />' } }],
    })
    const { handleNotifyNavigate } = await import('@/app/notifyNavigate')
    await handleNotifyNavigate(router, '/?folder=Projects&uid=42')
    expect(store.currentFolder).toBe('Projects')
    expect(store.selectedEmailUid).toBe('42')
    expect(router.currentRoute.value.query).toEqual({ folder: 'Projects', uid: '42' })
  })
})
