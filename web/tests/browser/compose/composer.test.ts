// The composer in Chromium against the groupware test server: address completion and the address
// book, an IMAP reply through the (stand-in) native commands, pasted attachments and the S/MIME
// key dialog.
import { mkdirSync } from 'node:fs'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import type { Answer } from '../support/bridgeStandIn'
import { waitLimitMs } from '../support/chromium'
import { mailSession, nativeDownload } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/compose/composeDriver.ts' })
const shots = process.env.ZELVO_SCREENSHOT_DIR

type Stored = { messages: { uid: number; subject: string; flags: string[]; mime: string }[] }
const state = (user: string, mailbox: string) =>
  session.control.get<Stored>('mail/state', { user, mailbox })

const rowsOf = (page: Page) =>
  page.$$eval('.email-autocomplete-row', (rows) =>
    rows.map((r) => [
      r.getAttribute('data-source'),
      r.querySelector('.email-autocomplete-name')?.textContent?.trim(),
    ]),
  )
const chipsOf = (page: Page, field = 0) =>
  page
    .locator('.composer .recipient-field')
    .nth(field)
    .locator('.recipient-chip')
    .evaluateAll((chips) => chips.map((c) => c.getAttribute('title')))

/** Waits until the composer closed (answers '') or shows an error (answers its text). */
async function sendOutcome(page: Page): Promise<string> {
  await page.waitForFunction(
    () => !document.querySelector('.composer') || document.querySelector('.composer-error'),
    undefined,
    { timeout: waitLimitMs },
  )
  return (await page.locator('.composer-error').allTextContents()).join(' ')
}

/** The native blob cache, kept in Node. */
function blobAnswers(blobs: Map<string, string>): Record<string, Answer> {
  return {
    blob_stage: (a) => void blobs.set(String(a.key), String(a.dataBase64)),
    blob_read: (a) => {
      const v = blobs.get(String(a.key))
      if (v === undefined) throw new Error(`blob_read ${String(a.key)}: No such file (os error 2)`)
      return v
    },
    blob_delete: (a) => void blobs.delete(String(a.key)),
    blob_clear_all: () => void blobs.clear(),
    proxy_fetch_base64: nativeDownload,
  }
}

describe('addresses', () => {
  it('suggests groups, contacts, recent and directory entries in that order from one character', async () => {
    await session.control.post('contacts/set', {
      user: 'alice',
      contacts: [
        { name: 'Anna Ames', email: 'anna@example.org' },
        { name: 'Zed Zorn', email: 'zed@zorn.test' },
      ],
      groups: [
        {
          name: 'Alpha team',
          members: [{ cn: 'Anna Ames', email: 'anna@example.org' }, { email: 'axel@example.org' }],
        },
      ],
      recent: ['anna@example.org', 'andy@outside.test'],
    })
    const { page, call } = await session.signedIn()
    await call('mountComposers', { EnableDomainBooks: 'YES' })
    await call('openComposer')
    const to = page.locator('.composer .recipient-field').first().locator('input')
    await to.pressSequentially('a')
    await page.waitForSelector('.email-autocomplete-row')
    const rows = await rowsOf(page)
    expect(rows.map((r) => r[0])).toEqual([
      'group',
      'contact',
      'recent',
      'domain',
      'domain',
      'domain',
      'domain',
    ])
    // a contact that is also a recent address is offered once, as the contact
    expect(rows.slice(0, 3).map((r) => r[1])).toEqual([
      'Alpha team',
      'Anna Ames',
      'andy@outside.test',
    ])
    // the group is chosen on mouse-down and gives its members
    await page.dispatchEvent('.email-autocomplete-row[data-source="group"]', 'mousedown')
    await expect
      .poll(() => chipsOf(page))
      .toEqual(['Anna Ames <anna@example.org>', 'axel@example.org'])
    expect(await page.$eval('.recipient-chip', (c) => c.getAttribute('data-source'))).toBe(
      'contact',
    )

    // the address book searches the directory from two characters
    await page.click('.composer .recipient-field >> nth=0 >> [data-action="address-book"]')
    await page.click('.address-book-tab[data-tab="directory"]')
    await page.fill('.address-book input[type="search"]', 'nor')
    const searched = async () =>
      (await session.control.log()).find(
        (e) => e.ops.includes('listDirectory') && e.body.includes('nor'),
      )?.body
    // the loaded directory is filtered at once; the server's search follows the typing
    await expect.poll(searched).toContain('(|(cn=*nor*)(mail=*nor*))')
    await page.waitForSelector('.address-book-row[data-address="nora@example.test"]')
    expect(await page.locator('.address-book-row').count()).toBe(1)
    await page.click('.address-book-row[data-address="nora@example.test"]')
    await page.click('.address-book .btn-primary')
    await expect
      .poll(() => chipsOf(page))
      .toEqual([
        'Anna Ames <anna@example.org>',
        'axel@example.org',
        'Nora North <nora@example.test>',
      ])
  })
})

describe('sending through an IMAP account', () => {
  it('sends people as {name, email} and adds Answered to the full flag set of the source', async () => {
    const { page, call, standIn } = await session.open({
      answers: {
        imap_list_accounts: {
          value: [
            {
              id: 'acc1',
              name: 'Work',
              email: 'me@work.test',
              account_type: 'imap',
              imap_host: 'imap.work.test',
            },
          ],
        },
        imap_send_message: { value: null },
        imap_set_flags: { value: null },
      },
    })
    await call('mountComposers')
    await call('replyTo', {
      uid: '7',
      folder: '__imap__/acc1/INBOX',
      from: 'Bob Brown <bob@work.test>',
      to: 'me@work.test',
      subject: 'Plan',
      date: new Date().toISOString(),
      size: 100,
      flags: ['Seen', 'Flagged', '$Label1'],
      textBody: 'Shall we?',
      messageId: 'orig-1@work.test',
    })
    await page.waitForSelector('[data-field="from"] option[value="imap:acc1"]', {
      state: 'attached',
    })
    await page.selectOption('[data-field="from"]', 'imap:acc1')
    await page.click('.composer .rich-editor-content')
    await page.keyboard.type('Sounds good')
    await page.click('.composer-foot .btn-primary')
    const flagged = await standIn.waitForCall('imap_set_flags')
    const sent = standIn.callsOf('imap_send_message')[0]!.args
    expect(sent.accountId).toBe('acc1')
    const msg = sent.msg as Record<string, unknown>
    expect(msg).toMatchObject({
      from: { name: 'Work', email: 'me@work.test' },
      to: [{ name: 'Bob Brown', email: 'bob@work.test' }],
      cc: [],
      bcc: [],
      subject: 'Re: Plan',
      in_reply_to: '<orig-1@work.test>',
      save_to_sent: true,
      sign_message: false,
      encrypt_message: false,
    })
    expect(msg.html_body).toContain('Sounds good')
    expect(msg.html_body).toContain('data-zelvo-quoted-body')
    expect(msg.text_body).toContain('Sounds good')
    expect(flagged.args).toEqual({
      accountId: 'acc1',
      mailbox: 'INBOX',
      uid: '7',
      flags: ['Seen', 'Flagged', '$Label1', 'Answered'],
    })
    await expect.poll(() => call('composerCount')).toBe(0)
  })
})

describe('sending through the server', () => {
  it('pastes a copied attachment and sends its staged bytes', async () => {
    const pdf = '%PDF-1.4 pasted bytes'
    await session.control.post('mail/deliver', {
      user: 'alice',
      messages: [
        {
          mime: [
            'From: Dana Diaz <dana@example.test>',
            'To: alice@example.test',
            'Subject: With report',
            'Message-ID: <rep-1@example.test>',
            'MIME-Version: 1.0',
            'Content-Type: multipart/mixed; boundary="b1"',
            '',
            '--b1',
            'Content-Type: text/plain; charset=utf-8',
            '',
            'See attached.',
            '--b1',
            'Content-Type: application/pdf; name="report.pdf"',
            'Content-Disposition: attachment; filename="report.pdf"',
            'Content-Transfer-Encoding: base64',
            '',
            Buffer.from(pdf).toString('base64'),
            '--b1--',
            '',
          ].join('\r\n'),
        },
      ],
    })
    const uid = (await state('alice', 'INBOX')).messages.find(
      (m) => m.subject === 'With report',
    )!.uid
    const blobs = new Map<string, string>()
    const { page, call, standIn } = await session.signedIn({ answers: blobAnswers(blobs) })
    await call('mountComposers')
    await call('copyAsAttachments', [
      {
        filename: 'report.pdf',
        type: 'application/pdf',
        size: pdf.length,
        mailbox: 'INBOX',
        uid: String(uid),
        partId: '2',
      },
    ])
    await call('openComposer', { to: 'bob@example.test', subject: 'Forwarding the report' })
    await page.click('[data-action="paste-attachments"]')
    await page.waitForSelector('.composer-attachment:has-text("report.pdf")')
    await page.click('.composer .rich-editor-content')
    await page.keyboard.type('Here it is')
    await page.click('.composer-foot .btn-primary')
    expect(await sendOutcome(page)).toBe('')

    const staged = standIn.callsOf('blob_stage')[0]!.args.key as string
    expect(staged).toMatch(/^clip_\d+_\d+$/)
    expect(standIn.callsOf('blob_read').map((c) => c.args.key)).toContain(staged)
    const delivered = (await state('bob', 'INBOX')).messages.find(
      (m) => m.subject === 'Forwarding the report',
    )!
    expect(delivered.mime).toMatch(/Content-Type: multipart\/mixed/)
    expect(delivered.mime).toContain('filename="report.pdf"')
    expect(delivered.mime).toContain(Buffer.from(pdf).toString('base64'))
  })

  it('asks for the S/MIME key password, refuses a wrong one, then sends signed', async () => {
    const { page, call } = await session.signedIn()
    await call('mountComposers', { SendMailSigned: 'YES' })
    await call('openComposer', { to: 'bob@example.test', subject: 'Signed note' })
    await page.click('.composer .rich-editor-content')
    await page.keyboard.type('Signed text')
    await page.click('.composer-foot .btn-primary')
    const dialog = page.locator('[data-dialog="smime"]')
    await dialog.waitFor()
    expect(await dialog.locator('button').allTextContents()).toEqual([
      'Cancel',
      'Send unsigned',
      'Unlock and send signed',
    ])
    await dialog.locator('input[type="password"]').fill('not-it')
    await dialog.locator('button[type="submit"]').click()
    await dialog.locator('[role="alert"]').waitFor()
    expect(await dialog.locator('[role="alert"]').textContent()).toContain(
      'Failed to unlock the S/MIME key',
    )
    expect(await call('composerCount')).toBe(1)
    await dialog.locator('input[type="password"]').fill('smime-secret')
    await dialog.locator('button[type="submit"]').click()
    await expect.poll(() => call('composerCount')).toBe(0)
    expect((await state('bob', 'INBOX')).messages.some((m) => m.subject === 'Signed note')).toBe(
      true,
    )
  })
})

describe('attaching from the storage', () => {
  it('attaches picked files of the storage to a saved draft by reference', async () => {
    const files = (name: string, body: Record<string, unknown>) =>
      session.control.post(`files/${name}`, { user: 'alice', quiet: true, ...body })
    await files('write', { path: 'Plans/q3 plan.txt', text: 'third quarter' })
    await files('write', { path: 'budget.csv', text: 'a,b\n1,2' })
    const { page, call } = await session.signedIn()
    await call('mountComposers')
    await call('openComposer', { to: 'bob@example.test', subject: 'Plans attached' })
    await page.click('[data-action="attach-from-files"]')
    const picker = page.locator('[data-part="file-picker"]')
    await picker.locator('[data-pick="/budget.csv"]').click()
    await picker.locator('[data-pick="/Plans"]').click()
    await picker.locator('[data-pick="/Plans/q3 plan.txt"]').click()
    await picker.locator('[data-pick="/Plans/q3 plan.txt"][aria-pressed="true"]').waitFor()
    await picker.locator('[data-action="confirm-files"]').click()
    await page.waitForSelector('.composer-attachment:has-text("q3 plan.txt")')
    await page.waitForSelector('.composer-attachment:has-text("budget.csv")')
    await page.click('[data-action="save-draft"]')
    await page.waitForSelector('.composer-status[data-status="saved"]')

    const draft = (await state('alice', 'Drafts')).messages.find(
      (m) => m.subject === 'Plans attached',
    )!
    expect(draft.mime).toContain('filename="q3 plan.txt"')
    expect(draft.mime).toContain(Buffer.from('third quarter').toString('base64'))
    expect(draft.mime).toContain('filename="budget.csv"')
    const uploads = (await session.control.log()).filter((e) => e.path.includes('/UPLOAD/'))
    expect(uploads).toEqual([])
  })
})

describe('screens', () => {
  it.skipIf(!shots)('the composer in light and dark', async () => {
    mkdirSync(shots!, { recursive: true })
    await session.control.post('contacts/set', {
      user: 'alice',
      contacts: [{ name: 'Anna Ames', email: 'anna@example.org' }],
    })
    const { page, call } = await session.signedIn({ viewport: { width: 1280, height: 800 } })
    await call('mountComposers', {
      ZelvoSendAsGrantors: JSON.stringify([
        { email: 'team@example.test', realName: 'Team', sentBox: 'Sent Items' },
      ]),
      HTMLSignature: '<p>Alice Adams<br>Example Ltd</p>',
    })
    await call('openComposer', {
      to: ['Anna Ames <anna@example.org>', 'bob@example.test'],
      subject: 'Quarterly numbers',
      body: '<p>Hello Anna,</p><p>the <b>numbers</b> are in. <a href="https://example.org">Report</a></p><ul data-type="taskList"><li data-type="taskItem" data-checked="true"><p>Collect</p></li><li data-type="taskItem" data-checked="false"><p>Review</p></li></ul>',
    })
    await page.click('[data-action="options"]')
    await page.selectOption('[data-field="signature"]', '0')
    await page.waitForSelector('.composer-signature')
    await page.screenshot({ path: join(shots!, 'composer-light.png') })
    await call('setDark', true)
    await page.screenshot({ path: join(shots!, 'composer-dark.png') })
    await page.click('.composer .recipient-field >> nth=0 >> [data-action="address-book"]')
    await page.waitForSelector('.address-book-row')
    await page.screenshot({ path: join(shots!, 'address-book-dark.png') })
  })
})
