// The desktop tabs of the built page in Chromium, the native side played by the bridge stand-in:
// removing an account asks first, the DAV test shows what each list found, and a cleaning job is
// created, previewed and applied.
import { describe, expect, it } from 'vitest'
import type { BuiltWindow } from '../support/builtPage'
import type { Answer } from '../support/bridgeStandIn'
import { aliceSettings, settingsSuite, until } from './settingsPage'

const suite = settingsSuite()

const ACCOUNT = {
  id: 'acc-1',
  name: 'Work',
  account_type: 'standard',
  email: 'ann@work.test',
  imap_host: 'imap.work.test',
}

const box = (path: string, type: string) => ({
  path,
  name: path,
  mailbox_type: type,
  total: 0,
  unseen: 0,
  children: [],
  attributes: [],
})

const message = (uid: string, from: string, subject: string) => ({
  uid,
  mailbox: 'INBOX',
  subject,
  from: [{ name: null, email: from }],
  to: [],
  cc: [],
  date: '2026-12-01T10:00:00Z',
  flags: [],
  size: 10,
  has_attachments: false,
})

async function open(hash: string, answers: Record<string, Answer>): Promise<BuiltWindow> {
  const w = await aliceSettings(suite.browser, suite.pages, suite.vexmo, hash, answers)
  suite.open.push(w)
  return w
}

describe('external accounts', () => {
  it('Remove Account asks first: cancel sends nothing, confirm removes the account', async () => {
    let accounts = [ACCOUNT]
    const w = await open('#externalaccounts', {
      imap_list_accounts: () => accounts,
      imap_remove_account: (args) => {
        accounts = accounts.filter((a) => a.id !== args.accountId)
        return null
      },
    })
    // the side bar lists the account too: click the settings' own row
    await w.page.click('[data-part="external-accounts"] [data-account="acc-1"]')
    await w.page.click('[data-action="remove-account"]')
    const dialog = w.page.locator('[role="alertdialog"]')
    await expect
      .poll(() => dialog.textContent())
      .toContain(
        'Remove account "Work"? Its settings and cached mail on this computer are deleted.',
      )
    await dialog.locator('button', { hasText: 'Cancel' }).click()
    await dialog.waitFor({ state: 'detached' })
    expect(w.standIn.callsOf('imap_remove_account')).toEqual([])
    await w.page.waitForSelector('[data-action="remove-account"]')

    await w.page.click('[data-action="remove-account"]')
    await dialog.locator('button', { hasText: 'Remove Account' }).click()
    const call = await w.standIn.waitForCall('imap_remove_account')
    expect(call.args).toEqual({ accountId: 'acc-1' })
    await w.page.waitForSelector('text=No external accounts configured')
  })
  it('Test CalDAV / CardDAV shows both lists found, or the text of the failing list', async () => {
    let booksFail = false
    const w = await open('#externalaccounts', {
      imap_list_accounts: { value: [{ ...ACCOUNT, caldav_url: 'https://dav.work.test/' }] },
      caldav_get_calendars: {
        value: [
          { id: 'c1', name: 'Personal', color: '#ff0000', writable: true },
          { id: 'c2', name: 'Team', color: null, writable: true },
        ],
      },
      carddav_get_addressbooks: () => {
        if (booksFail) throw new Error('PROPFIND https://dav.work.test/ → 401: denied')
        return [{ id: 'b1', name: 'Friends', writable: true }]
      },
    })
    await w.page.click('[data-part="external-accounts"] [data-account="acc-1"]')
    await w.page.click('[data-action="test-dav"]')
    const panel = w.page.locator('[data-part="dav-probe"]')
    await panel.locator('[data-probe="address-books"]').waitFor()
    expect(await panel.locator('strong').allTextContents()).toEqual([
      'Calendars discovered: 2',
      'Address books discovered: 1',
    ])
    expect(await panel.textContent()).toContain('Friends')

    booksFail = true
    await w.page.click('[data-action="test-dav"]')
    await w.page.locator('.dav-probe [role="alert"]').waitFor()
    expect(await w.page.textContent('.dav-probe [role="alert"]')).toBe(
      'PROPFIND https://dav.work.test/ → 401: denied',
    )
    expect(await panel.locator('strong').allTextContents()).toEqual(['Calendars discovered: 2'])
  })
})

describe('cleaning jobs', () => {
  it('a job is refused while empty, then saved, previewed and applied', async () => {
    const w = await open('#cleaningjobs', {
      imap_list_accounts: { value: [ACCOUNT] },
      imap_list_mailboxes: {
        value: [box('INBOX', 'inbox'), box('Archive', 'normal'), box('Sent', 'sent')],
      },
      imap_search_messages: {
        value: [
          message('1', 'news@shop.test', 'Deals'),
          message('2', 'friend@home.test', 'Hello'),
          message('3', 'NEWS@shop.test', 'More deals'),
        ],
      },
      imap_move_messages_batch: { value: null },
    })
    await w.page.click('[data-action="add-job"]')
    const form = w.page.locator('[data-part="job-form"]')
    await form.locator('button', { hasText: 'INBOX' }).waitFor()
    expect(await form.locator('.chips button', { hasText: 'Sent' }).count()).toBe(0)
    await form.locator('[name="job-name"]').fill('Newsletters')
    await form.locator('[name="target"]').selectOption('Archive')
    await w.page.click('[data-action="save-job"]')
    await form.locator('text=Add keywords (with selected fields) or a predicate').waitFor()

    await form.locator('[name="keywords"]').fill('news@shop')
    await w.page.click('[data-action="save-job"]')
    const row = w.page.locator('[data-job]')
    await row.waitFor()
    expect(await row.textContent()).toContain('any of [From (name + address)] contains [news@shop]')
    const stored = await until(async () => {
      const prefs = await suite.control.get<{ op: string; body: string }[]>('settings/prefs', {
        user: 'alice',
      })
      return prefs.find((p) => p.op === 'prefsStore' && p.body.startsWith('<DerazCleaningJobs>'))
    }, 'the jobs stored')
    expect(stored.body).toContain('"targetFolder":"Archive"')

    await w.page.click('[data-action="run-job"]')
    await w.page.waitForSelector('text=2 message(s) would move to Archive.')
    await w.page.click('[data-action="apply-job"]')
    await w.page.waitForSelector('text=Moved 2 message(s).')
    const moves = w.standIn.callsOf('imap_move_messages_batch')
    expect(moves.map((c) => c.args)).toEqual([
      { accountId: 'acc-1', mailbox: 'INBOX', uids: ['1', '3'], target: 'Archive' },
    ])
  })
})
