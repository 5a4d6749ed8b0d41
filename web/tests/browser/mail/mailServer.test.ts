// Server mail in Chromium: the page's own client and mail store against the groupware test
// server, with the host's bridge stand-in answering the native commands.
import { describe, expect, it } from 'vitest'
import { mailSession, type MailPage } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/mail/pageDriver.ts' })
const { control } = session

const signedIn = (
  user = 'alice',
  cache = false,
  files: Map<string, string> = new Map(),
): Promise<MailPage> => session.signedIn({ user, cache, files })

interface State {
  folder: string
  emails: { uid: string; subject: string; flags: string[]; body: string | null }[]
  error: string | null
  cacheMode: boolean
  loading: boolean
  tree: { path: string; name: string; type: string; children: State['tree'] }[]
}

const opsOf = async (since = 0) =>
  (await control.log())
    .filter((e) => e.seq > since && e.ops.length > 0)
    .flatMap((e) => e.ops.map((op) => ({ op, body: e.body, seq: e.seq })))

describe('folder tree and listing', () => {
  it('lists every level of the own folders, then the shared root with its owner', async () => {
    const { call } = await signedIn()
    const tree = await call<State['tree']>('loadMailboxes')
    const paths = (nodes: State['tree']): string[] =>
      nodes.flatMap((n) => [n.path, ...paths(n.children)])
    expect(tree.map((n) => n.path).slice(0, 5)).toEqual([
      'INBOX',
      'Drafts',
      'Sent Items',
      'Trash',
      'Junk',
    ])
    expect(paths(tree)).toContain('Projects/2026/Q1')
    expect(paths(tree)).not.toContain('Contacts')
    const shared = tree[tree.length - 1]!
    expect(shared).toMatchObject({ path: '$shared$', type: 'shared-root', name: 'Shared Folders' })
    expect(paths(shared.children)).toEqual(['$shared:bob$', '~bob/Shared'])
    const subs = await opsOf()
    expect(subs.some((o) => o.op === 'mailboxSubUpdate' && o.body.includes('~bob/Gone'))).toBe(true)
  })

  it('shows positions 0 to 49 and loadMore the next ones', async () => {
    await control.post('mail/seed', { user: 'alice', mailbox: 'Projects', count: 120 })
    const { call } = await signedIn()
    const first = await call<State>('loadEmails', 'Projects')
    expect(first.emails).toHaveLength(50)
    expect(first.emails[0]?.subject).toBe('Message 120')
    const more = await call<State>('loadMore')
    expect(more.emails).toHaveLength(100)
    expect(more.emails[99]?.subject).toBe('Message 21')
  })
})

describe('bulk operations', () => {
  it('moves 250 messages as pages of 101, 101 and 48 in ascending order', async () => {
    const seeded = 260
    await control.post('mail/seed', { user: 'alice', mailbox: 'Projects', count: seeded })
    const { call } = await signedIn()
    const uids = Array.from({ length: 250 }, (_, i) => String(seeded - i))
    await call('move', 'Projects', 'Trash', uids)
    const pages = (await opsOf()).filter((o) => o.op === 'messageMove')
    const sent = pages.map((p) =>
      [...p.body.matchAll(/<UID>(\d+)<\/UID>/g)].map((m) => Number(m[1])),
    )
    expect(sent.map((p) => p.length)).toEqual([101, 101, 48])
    expect(sent.flat()).toEqual(Array.from({ length: 250 }, (_, i) => i + 11))
    const trash = await control.get<{ messages: unknown[] }>('mail/state', {
      user: 'alice',
      mailbox: 'Trash',
    })
    expect(trash.messages).toHaveLength(250)
  })

  it('a folderOpen made during a bulk move waits until the move ends', async () => {
    await control.post('mail/seed', { user: 'alice', mailbox: 'Projects', count: 300 })
    const { call } = await signedIn()
    const uids = Array.from({ length: 300 }, (_, i) => String(i + 1))
    await call('moveWhileOpening', 'Projects', 'Trash', uids, 'Drafts')
    const ops = await opsOf()
    const lastMove = Math.max(...ops.filter((o) => o.op === 'messageMove').map((o) => o.seq))
    const draftsOpen = ops.find((o) => o.op === 'folderOpen' && o.body.includes('mailbox="Drafts"'))
    expect(draftsOpen!.seq).toBeGreaterThan(lastMove)
  })
})

describe('actions', () => {
  it('asks for two, not for one, not when suppressed; undoes a refused mark', async () => {
    const { call } = await signedIn()
    await call('loadEmails', 'INBOX')
    await call('select', ['3'])
    expect((await call<{ asked: string[] }>('act', 'markSelectedAsRead', [])).asked).toEqual([])
    await call('select', ['2', '1'])
    const refused = await call<{ asked: string[]; state: State }>(
      'act',
      'deleteSelected',
      [],
      false,
    )
    expect(refused.asked).toEqual(['Delete 2 messages? They will be moved to Trash.'])
    expect(refused.state.emails).toHaveLength(3)
    await call('setSuppressed', true)
    await control.post('fail', { op: 'messageMark', status: 500 })
    const failed = await call<{ asked: string[]; state: State }>('act', 'markSelectedAsUnread', [])
    expect(failed.asked).toEqual([])
    expect(failed.state.error).toBe('Failed to mark as unread')
    expect(failed.state.emails.find((m) => m.uid === '1')?.flags).toEqual(['Seen'])
  })

  it.each([
    ['deleteSelected', [], 'messageMove', 'Failed to delete'],
    ['moveSelected', ['Projects'], 'messageMove', 'Failed to move'],
    ['markSelectedAsRead', [], 'messageMark', 'Failed to mark as read'],
  ])('%s is undone when the server refuses it', async (action, args, op, text) => {
    const { call } = await signedIn()
    const before = await call<State>('loadEmails', 'INBOX')
    await call('setSuppressed', true)
    await call('select', ['3', '2'])
    await control.post('fail', { op, status: 500 })
    const after = await call<{ state: State }>('act', action, args)
    expect(after.state.error).toBe(text)
    expect(after.state.emails).toEqual(before.emails)
  })

  it('routes IMAP marks to the native side with the full flag sets', async () => {
    const { call, standIn } = await signedIn()
    standIn.answer('imap_set_flags_batch', { value: null })
    const row = (uid: string, flags: string[]) => ({
      uid,
      folder: '__imap__/acc1/INBOX',
      from: 'x@y',
      to: '',
      toList: [],
      subject: uid,
      date: '2026-01-01T00:00:00Z',
      size: 1,
      flags,
      hasAttachment: false,
      read: false,
      flagged: flags.includes('Flagged'),
    })
    await call('useImapList', [row('7', ['Flagged']), row('8', [])])
    await call('setSuppressed', true)
    await call('select', ['7', '8'])
    await call('act', 'markSelectedAsRead', [])
    const calls = standIn.callsOf('imap_set_flags_batch').map((c) => c.args)
    expect(calls).toEqual(
      expect.arrayContaining([
        { accountId: 'acc1', mailbox: 'INBOX', uids: ['7'], flags: ['Flagged', 'Seen'] },
        { accountId: 'acc1', mailbox: 'INBOX', uids: ['8'], flags: ['Seen'] },
      ]),
    )
  })
})

describe('live changes', () => {
  async function until(probe: () => Promise<boolean>, what: string): Promise<void> {
    const deadline = Date.now() + 20_000
    while (!(await probe())) {
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`)
      await new Promise((r) => setTimeout(r, 25))
    }
  }

  it('puts a pushed arrival at the front; a moved message keeps its row and body', async () => {
    await control.post('mail/seed', { user: 'alice', mailbox: 'Drafts', count: 3 })
    const { call } = await signedIn()
    const shown = await call<State>('loadEmails', 'Drafts')
    expect(shown.emails.map((m) => m.uid)).toEqual(['3', '2', '1'])
    await call('openContent', 'Drafts', '2')
    await call('swap', 'Drafts', '2', '4')
    await control.post('mail/deliver', {
      user: 'alice',
      mailbox: 'Drafts',
      messages: [{ subject: 'Resaved' }],
    })
    await until(async () => (await call<State>('state')).emails.some((m) => m.uid === '4'), 'uid 4')
    const after = await call<State>('state')
    expect(after.emails.map((m) => m.uid)).toEqual(['3', '4', '1'])
    expect(after.emails[1]?.body).toBe('Body 2')
    await control.post('mail/deliver', {
      user: 'alice',
      mailbox: 'Drafts',
      messages: [{ subject: 'New one' }],
    })
    await until(async () => (await call<State>('state')).emails[0]?.uid === '5', 'uid 5 first')
    expect((await call<{ subject: string }[]>('inboundFeed')).map((e) => e.subject)).toContain(
      'New one',
    )
  })
})

describe('submitted messages', () => {
  it('delivers without the Bcc header; text with "<" and "&" keeps the request whole', async () => {
    const { call } = await signedIn()
    await call('send', {
      to: 'Bob Brown <bob@example.test>',
      bcc: 'Tina <tina@example.test>',
      subject: 'Plans & <ideas>',
      html: '<p>A &amp; B</p>',
    })
    for (const user of ['bob', 'tina']) {
      const inbox = await control.get<{ messages: { subject: string; mime: string }[] }>(
        'mail/state',
        { user },
      )
      const copy = inbox.messages.find((m) => m.subject === 'Plans & <ideas>')
      expect(copy, user).toBeDefined()
      expect(copy!.mime).not.toMatch(/^bcc:/im)
    }
  })
})

describe('mail cache', () => {
  async function waitFor<T>(probe: () => Promise<T | null>, what: string): Promise<T> {
    const deadline = Date.now() + 20_000
    for (;;) {
      const value = await probe()
      if (value !== null) return value
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`)
      await new Promise((r) => setTimeout(r, 25))
    }
  }

  it('paints cached rows before the server answers; a changed UID validity clears the folder', async () => {
    const first = await signedIn('alice', true)
    await first.call('loadEmails', 'INBOX')
    const saved = await waitFor(
      async () => (first.files.size > 0 ? new Map(first.files) : null),
      'the cache file',
    )

    const again = await signedIn('alice', true, saved)
    const since = (await control.log()).at(-1)?.seq ?? 0
    await control.post('fail', { op: 'folderOpen', delay: 2000 })
    await again.call('startLoad', 'INBOX')
    const painted = await waitFor(async () => {
      const s = await again.call<State>('state')
      return s.cacheMode && s.emails.length === 3 ? s : null
    }, 'cached rows')
    expect(painted.emails.map((m) => m.subject)).toEqual(['Welcome 3', 'Welcome 2', 'Welcome 1'])
    const open = (await control.log()).find((e) => e.seq > since && e.ops.includes('folderOpen'))
    expect(open?.status).toBeUndefined()
    await waitFor(
      async () => ((await again.call<State>('state')).loading ? null : true),
      'load end',
    )

    await control.post('mail/uidvalidity', { user: 'alice', mailbox: 'INBOX' })
    await control.post('mail/expunge', { user: 'alice', mailbox: 'INBOX', uids: [1] })
    const third = await signedIn('alice', true, new Map(again.files))
    const fresh = await third.call<State>('loadEmails', 'INBOX')
    expect(fresh.cacheMode).toBe(false)
    expect(fresh.emails.map((m) => m.subject)).toEqual(['Welcome 3', 'Welcome 2'])
  })

  it('keeps an attachment of exactly 10 MiB in IndexedDB, not one byte more', async () => {
    const { call } = await signedIn()
    expect(await call('cacheAttachmentsOfSizes', [10485760, 10485761])).toEqual([true, false])
  })
})
