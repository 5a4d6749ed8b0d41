import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import type { MessageSummary } from '@/bridge/imap'
import { connectionWatch } from '@/services/imap/connectionNotices'
import { searchImap } from '@/services/imap/search'
import type { ImapSearchRequest } from '@/services/search/searchPanel'
import { dayRange } from '@/services/search/searchDates'
import { installFakeHost, type FakeHost } from '../bridge/fakeHost'

let host: FakeHost
beforeEach(() => {
  host = installFakeHost()
})
afterEach(() => host.uninstall())

const cmds = (name: string) => host.calls.filter((c) => c.cmd === name).map((c) => c.args)

describe('connection changes of the IDLE watcher', () => {
  it('the first state and repeats raise nothing; each change replaces the opposite notice', async () => {
    // a healthy first state only takes away a loss notice left by an earlier page life
    const watch = connectionWatch((id) => (id === 'a1' ? 'Work' : id))
    const states = [
      { accountId: 'a1', healthy: true },
      { accountId: 'a1', healthy: true },
      { accountId: 'a1', healthy: false, reason: 'connection reset' },
      { accountId: 'a1', healthy: false, reason: 'again' },
      { accountId: 'a1', healthy: true },
      { accountId: 'b2', healthy: false, reason: '' },
      { accountId: 'b2', healthy: true },
    ]
    for (const s of states) await watch.onState(s)
    await flushPromises()
    expect(cmds('notify_center_dismiss')).toEqual([
      { id: 'connection::imap::a1::lost' },
      { id: 'connection::imap::a1::reconnected' },
      { id: 'connection::imap::a1::lost' },
      { id: 'connection::imap::b2::lost' },
    ])
    expect(cmds('notify_center_push').map((a) => a.item)).toEqual([
      {
        id: 'connection::imap::a1::lost',
        kind: 'system',
        title: 'Work disconnected',
        body: 'Reconnecting… (connection reset)',
        meta: 'IMAP',
        persistent: true,
        actions: [],
      },
      {
        id: 'connection::imap::a1::reconnected',
        kind: 'system',
        title: 'Work reconnected',
        body: 'IMAP connection restored.',
        meta: 'IMAP',
        persistent: false,
        auto_dismiss_ms: 6000,
        actions: [],
      },
      expect.objectContaining({ id: 'connection::imap::b2::reconnected', title: 'b2 reconnected' }),
    ])
  })
})

describe('searching an IMAP account', () => {
  const found = (uid: string, mailbox: string, date: string, attach = false): MessageSummary => ({
    uid,
    mailbox,
    subject: `s${uid}`,
    from: [{ email: 'x@example.org' }],
    to: [],
    cc: [],
    date,
    flags: [],
    size: 1,
    has_attachments: attach,
  })
  const request = (over: Partial<ImapSearchRequest>): ImapSearchRequest => ({
    mode: 'text',
    text: '',
    field: '',
    unread: false,
    flagged: false,
    hasAttachment: false,
    range: null,
    mailboxes: ['__imap__/a1/INBOX', '__imap__/a1/Old/2025'],
    ...over,
  })

  it.each([
    [{ text: 'invoice', field: 'From' }, 'imap_search_messages', { q: 'invoice', field: 'from' }],
    [{ text: 'invoice' }, 'imap_search_messages', { q: 'invoice', field: null }],
    [
      { mode: 'flags' as const, unread: true },
      'imap_search_messages',
      { q: 'UNSEEN', field: 'raw' },
    ],
    [{ mode: 'flags' as const, hasAttachment: true }, 'imap_list_messages', { limit: 999999 }],
    [
      { mode: 'date' as const, range: dayRange('2026-01-05', '2026-01-31') },
      'imap_search_messages',
      { q: 'SINCE 5-Jan-2026 BEFORE 1-Feb-2026', field: 'raw' },
    ],
  ])('%o asks %s with %o', async (over, cmd, args) => {
    host.answers = { imap_search_messages: [], imap_list_messages: [] }
    await searchImap(request(over))
    expect(cmds(cmd)).toEqual([
      expect.objectContaining({ accountId: 'a1', mailbox: 'INBOX', ...args }),
      expect.objectContaining({ accountId: 'a1', mailbox: 'Old/2025', ...args }),
    ])
  })

  it('merges the mailboxes newest first, skips a failing one and filters attachments', async () => {
    host.answers.imap_list_messages = ({ mailbox }: { mailbox: string }) => {
      if (mailbox === 'Broken') throw new Error('mailbox gone')
      return mailbox === 'INBOX'
        ? [
            found('1', 'INBOX', '2026-01-02T00:00:00Z', true),
            found('2', 'INBOX', '2026-01-09T00:00:00Z'),
          ]
        : [found('7', 'Old', '2026-01-05T00:00:00Z', true)]
    }
    const results = await searchImap(
      request({
        mode: 'flags',
        hasAttachment: true,
        mailboxes: ['__imap__/a1/INBOX', '__imap__/a1/Broken', '__imap__/a1/Old'],
      }),
    )
    expect(results.map((r) => [r.mailbox, r.uid, r.labels])).toEqual([
      ['__imap__/a1/Old', '7', []],
      ['__imap__/a1/INBOX', '1', []],
    ])
  })
})
