// IMAP accounts in the page, in Chromium with the bridge stand-in answering the `imap_*` commands
// and sending `imap_event` as the IDLE watcher does: the "External" list, the account's folder
// tree and mail, the way back to the server's INBOX, and the notices of new mail and of
// connection changes.
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import type { MessageSummary, MailboxInfo } from '@/bridge/imap'
import { accountBadgeClass } from '../../../src/services/notify/accent'
import type { BridgeStandIn } from '../support/bridgeStandIn'
import { mailSession, until } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/imap/imapDriver.ts' })
const shots = process.env.ZELVO_SCREENSHOTS

const ACCOUNTS = [
  { id: 'work-1', name: 'Work', email: 'me@work.example', imap_host: 'imap.work.example' },
  { id: 'home-2', name: '', email: 'me@home.example', imap_host: 'imap.home.example' },
  { id: 'dav-3', name: 'Calendar only', email: 'dav@example.org', imap_host: '' },
]

const box = (path: string, type = 'folder'): MailboxInfo => ({
  path,
  name: path.split('/').at(-1)!,
  mailbox_type: type,
  total: 0,
  unseen: 0,
  children: [],
  attributes: [],
})
const MAILBOXES = [
  box('INBOX', 'inbox'),
  box('INBOX/Projects'),
  box('INBOX/Projects/2026'),
  box('Sent', 'sent'),
  box('Archive', 'archive'),
]

const summary = (uid: number): MessageSummary => ({
  uid: String(uid),
  mailbox: 'INBOX',
  subject: `Work mail ${uid}`,
  from: [{ name: `Colleague ${uid}`, email: `c${uid}@work.example` }],
  to: [{ email: 'me@work.example' }],
  cc: [],
  date: new Date(Date.UTC(2026, 0, 5, 9, uid % 60)).toISOString(),
  flags: uid % 2 ? ['Seen'] : [],
  size: 2048,
  has_attachments: false,
})

/** The stand-in's IMAP side: accounts, mailboxes and a listing the test changes. */
function imapAnswers(listing: { uids: number[] }, mailboxes = MAILBOXES) {
  return {
    imap_list_accounts: { value: ACCOUNTS },
    imap_list_mailboxes: { value: mailboxes },
    imap_get_hierarchy_delimiter: { value: '/' },
    imap_list_messages: (a: Record<string, unknown>) =>
      a.mailbox === 'INBOX' ? listing.uids.map(summary) : [],
    notify_center_push: { value: null },
    notify_center_dismiss: { value: null },
    tray_set_unread_count: { value: null },
    window_pop: { value: null },
  }
}

async function opened(listing: { uids: number[] }, mailboxes = MAILBOXES) {
  const p = await session.signedIn({
    viewport: { width: 1280, height: 760 },
    answers: imapAnswers(listing, mailboxes),
  })
  await p.call('mountImapView')
  await p.standIn.waitForListener('imap_event')
  return p
}

const flashes = (s: BridgeStandIn) =>
  s
    .callsOf('notify_center_push')
    .map((c) => (c.args.item as { id: string }).id)
    .filter((id) => id.startsWith('flash::'))

const newMail = (s: BridgeStandIn) =>
  s.emit(
    'imap_event',
    JSON.stringify({ type: 'new_mail', account_id: 'work-1', mailbox: 'INBOX', count: 1 }),
  )

describe('the External list and an IMAP account in the mail view', () => {
  it('lists accounts with a server, shows the chosen one nested, and goes back to INBOX', async () => {
    await session.control.post('mail/deliver', {
      user: 'alice',
      messages: [{ subject: 'Server hello', text: 'from the groupware server' }],
    })
    const { page, call } = await opened({ uids: [1, 2, 3] })

    const entries = page.locator('[data-test="external"] [data-account]')
    await until(async () => (await entries.count()) === 2, 'the External entries')
    expect(await entries.allTextContents()).toEqual(['WWork', 'Mme@home.example'])
    expect(
      await page.getAttribute('[data-account="work-1"] .sidebar-account-badge', 'class'),
    ).toContain(accountBadgeClass('work-1'))

    await page.click('[data-account="work-1"]')
    await page.waitForSelector('.mail-row:has-text("Work mail 3")')
    expect(await page.textContent('.mail-list-title')).toBe('Work — INBOX')
    const paddings = await page.$$eval('.imap-folders .mail-folder', (rows) =>
      rows.map((r) => [r.getAttribute('data-path'), (r as HTMLElement).style.paddingLeft]),
    )
    // top nodes by name; the shown INBOX has no ancestors to open
    expect(paddings).toEqual([
      ['Archive', '8px'],
      ['INBOX', '8px'],
      ['Sent', '8px'],
    ])
    for (const [path, child] of [
      ['INBOX', 'INBOX/Projects'],
      ['INBOX/Projects', 'INBOX/Projects/2026'],
    ]) {
      await page.click(`.imap-folders .mail-folder[data-path="${path}"] .mail-folder-toggle`)
      await page.waitForSelector(`.mail-folder[data-path="${child}"]`)
    }
    expect(
      await page.$eval(
        '.mail-folder[data-path="INBOX/Projects/2026"]',
        (r) => (r as HTMLElement).style.paddingLeft,
      ),
    ).toBe('36px')

    await page.click('.imap-folders .mail-folder[data-path="Archive"]', { button: 'right' })
    expect(await page.textContent('.imap-folder-menu')).toContain('System folder — protected')
    await page.keyboard.press('Escape')
    await page.click('.imap-folders-head')

    for (const dark of [false, true]) {
      await call('setDark', dark)
      if (shots)
        await page.screenshot({ path: join(shots, `imap-mode-${dark ? 'dark' : 'light'}.png`) })
    }
    await call('setDark', false)

    await page.click('[data-test="imap-back"]')
    await page.waitForSelector('.mail-row:has-text("Server hello")')
    expect(await call('shown')).toMatchObject({ isImapMode: false, folder: 'INBOX', account: null })
  }, 120_000)
})

describe('places in the side bar and the move dialog', () => {
  it('the move dialog lists INBOX first; another view highlights only its own link', async () => {
    // the order a server may answer in: INBOX after the other folders
    const { page } = await opened({ uids: [1, 2] }, [
      ...MAILBOXES.slice(3),
      ...MAILBOXES.slice(0, 3),
    ])
    const highlighted = () =>
      page.$$eval('.sidebar .is-selected', (els) =>
        els.map((e) => e.getAttribute('data-account') ?? e.getAttribute('href')),
      )
    await page.click('[data-account="work-1"]')
    await page.waitForSelector('.mail-row:has-text("Work mail 2")')
    expect(await highlighted()).toEqual(['work-1'])

    await page.click('.mail-list-check')
    await page.click('.mail-list-head [data-action="move"]')
    await page.click('.move-section-head[data-section="work-1"]')
    await page.waitForSelector('.move-choice[data-path="__imap__/work-1/Sent"]')
    // the server's section closed, the account's shows whole
    await page.click('.move-section-head[data-section="zqk"]')
    if (shots) await page.screenshot({ path: join(shots, 'move-dialog-imap.png') })
    const choices = await page.$$eval('.move-section:nth-child(2) .move-choice', (els) =>
      els.map((e) => e.getAttribute('data-path')),
    )
    expect(choices).toEqual([
      '__imap__/work-1/INBOX',
      '__imap__/work-1/INBOX/Projects',
      '__imap__/work-1/INBOX/Projects/2026',
      '__imap__/work-1/Sent',
      '__imap__/work-1/Archive',
    ])
    await page.keyboard.press('Escape')

    await page.click('.sidebar a[href$="/settings"]')
    await until(
      async () => (await highlighted()).some((h) => h?.endsWith('/settings')),
      'the settings link highlighted',
    )
    if (shots) await page.screenshot({ path: join(shots, 'sidebar-other-view.png') })
    expect(await highlighted()).toEqual([expect.stringMatching(/\/settings$/)])
  }, 120_000)
})

describe('new mail of an IMAP account', () => {
  it('3 new raise 3 notices; 26 at once raise none', async () => {
    const listing = { uids: [1, 2] }
    const { standIn, files } = await opened(listing)
    await newMail(standIn) // the first look only stores the baseline
    await standIn.waitForCall('write_cache_file', (c) =>
      String(c.args.filePath).includes('__imap_seen_uids__'),
    )
    expect(flashes(standIn)).toEqual([])

    listing.uids = [1, 2, 3, 4, 5]
    await newMail(standIn)
    await until(async () => flashes(standIn).length === 3, 'three flash notices')
    expect(flashes(standIn)).toEqual([
      'flash::imap::work-1::INBOX::3',
      'flash::imap::work-1::INBOX::4',
      'flash::imap::work-1::INBOX::5',
    ])

    listing.uids = Array.from({ length: 31 }, (_, i) => i + 1)
    await newMail(standIn)
    const file = () => JSON.parse(files.get('/cache/__imap_seen_uids___cache.json') ?? '{}')
    await until(async () => file()['work-1\u0000INBOX']?.length === 31, 'the 31 UIDs stored')
    expect(flashes(standIn)).toHaveLength(3)
  })

  it('connection changes raise the lost and reconnected notices, never the first state', async () => {
    const { standIn } = await opened({ uids: [] })
    const state = (healthy: boolean, reason: string) =>
      standIn.emit(
        'imap_event',
        JSON.stringify({
          type: 'connection_state',
          account_id: 'work-1',
          mailbox: 'INBOX',
          healthy,
          reason,
        }),
      )
    await state(true, 'idle connected')
    await state(false, 'connection reset by peer')
    await state(true, 'reconnected')
    await until(async () => standIn.callsOf('notify_center_push').length === 2, 'two notices')
    expect(standIn.callsOf('notify_center_push').map((c) => c.args.item)).toEqual([
      expect.objectContaining({
        id: 'connection::imap::work-1::lost',
        title: 'Work disconnected',
        body: 'Reconnecting… (connection reset by peer)',
        persistent: true,
      }),
      expect.objectContaining({
        id: 'connection::imap::work-1::reconnected',
        title: 'Work reconnected',
        body: 'IMAP connection restored.',
        auto_dismiss_ms: 6000,
      }),
    ])
    // the healthy first state only takes away a loss notice of an earlier page life
    expect(standIn.callsOf('notify_center_dismiss').map((c) => c.args.id)).toEqual([
      'connection::imap::work-1::lost',
      'connection::imap::work-1::reconnected',
      'connection::imap::work-1::lost',
    ])
  })
})
