import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { computed, isReactive } from 'vue'
import { flushPromises } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import type { MessageSummary } from '@/bridge/imap'
import { useImapStore } from '@/stores/imap'
import { useMailStore } from '@/stores/mail'
import { installFakeHost, type FakeHost } from '../bridge/fakeHost'

let host: FakeHost
const gates = new Map<string, () => void>()

const summary = (uid: string, mailbox: string): MessageSummary => ({
  uid,
  mailbox,
  subject: `${mailbox} ${uid}`,
  from: [{ email: 'a@example.org' }],
  to: [],
  cc: [],
  date: '2026-01-05T10:00:00Z',
  flags: ['Seen'],
  size: 1,
  has_attachments: false,
})

beforeEach(() => {
  setActivePinia(createPinia())
  gates.clear()
  host = installFakeHost()
  host.answers = {
    imap_list_accounts: [{ id: 'a1', name: 'Work', email: 'w@example.org', imap_host: 'h' }],
    imap_list_mailboxes: [
      { path: 'INBOX', name: 'INBOX', mailbox_type: 'inbox', children: [], attributes: [] },
      { path: 'Slow', name: 'Slow', mailbox_type: 'folder', children: [], attributes: [] },
    ],
    imap_get_hierarchy_delimiter: '/',
    // A listing of "Slow" waits until the test opens its gate.
    imap_list_messages: async ({ mailbox }: { mailbox: string }) => {
      if (mailbox === 'Slow') await new Promise<void>((r) => gates.set(mailbox, r))
      return [summary('1', mailbox), summary('2', mailbox)]
    },
    get_cache_file_path: '/cache/x',
    read_cache_file: '',
  }
})
afterEach(() => {
  useImapStore().$reset()
  host.uninstall()
})

async function shownAccount() {
  const store = useImapStore()
  await store.init()
  await store.selectAccount('a1')
  await flushPromises()
  return store
}

describe('the shown IMAP mailbox', () => {
  it('selecting the account shows its INBOX under the pseudo-folder, titled by account', async () => {
    const store = await shownAccount()
    expect(store.activeMailbox).toBe('INBOX')
    expect(useMailStore().currentFolder).toBe('__imap__/a1/INBOX')
    expect(useMailStore().emails.map((m) => m.subject)).toEqual(['INBOX 1', 'INBOX 2'])
    expect(store.listTitle).toBe('Work — INBOX')
  })

  it('a listing that comes back after another mailbox was chosen is dropped', async () => {
    const store = await shownAccount()
    const slow = store.selectMailbox('Slow')
    await flushPromises()
    await store.selectMailbox('INBOX')
    gates.get('Slow')!()
    await slow
    expect(store.emails.map((m) => m.subject)).toEqual(['INBOX 1', 'INBOX 2'])
  })

  it('a refresh keeps the bodies already loaded', async () => {
    const store = await shownAccount()
    store.emails = store.emails.map((m) =>
      m.uid === '2' ? { ...m, htmlBody: '<p>kept</p>', textBody: 'kept', attachments: [] } : m,
    )
    await store.refreshMailbox()
    const two = store.emails.find((m) => m.uid === '2')!
    expect([two.htmlBody, two.textBody, two.attachments]).toEqual(['<p>kept</p>', 'kept', []])
    expect(store.emails.find((m) => m.uid === '1')!.htmlBody).toBeUndefined()
  })

  it('rows stay plain objects; a change to them replaces the list, and lists built on it follow', async () => {
    const store = await shownAccount()
    const mail = useMailStore()
    expect(isReactive(store.emails[0])).toBe(false)
    const unread = computed(() => mail.emails.filter((m) => !m.read).map((m) => m.uid))
    expect(unread.value).toEqual([])
    mail.setSelected(['2'])
    await mail.markSelectedAsUnread()
    expect(unread.value).toEqual(['2'])
    expect(host.calls.find((c) => c.cmd === 'imap_set_flags_batch')?.args).toMatchObject({
      mailbox: 'INBOX',
      uids: ['2'],
      flags: [],
    })
  })

  it('a route naming a mailbox shows it once; the same route again lists nothing more', async () => {
    const store = useImapStore()
    await store.init()
    await store.openFolderPath('__imap__/a1/INBOX')
    await store.openFolderPath('__imap__/a1/INBOX')
    expect(store.activeMailbox).toBe('INBOX')
    expect(host.calls.filter((c) => c.cmd === 'imap_list_messages')).toHaveLength(1)
  })
})

describe('accounts changed in the settings', () => {
  it('a new account gets its mailboxes; a removed account that was shown is left', async () => {
    const store = await shownAccount()
    host.answers.imap_list_accounts = [
      { id: 'a2', name: 'Home', email: 'h@example.org', imap_host: 'h' },
    ]
    await store.reloadAccounts()
    expect(store.accounts.map((a) => a.id)).toEqual(['a2'])
    expect(Object.keys(store.mailboxesByAccount)).toEqual(['a2'])
    expect(store.activeAccountId).toBeNull()
    expect(useMailStore().currentFolder).toBe('INBOX')
  })
})
