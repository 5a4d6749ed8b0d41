// The reading pane's special messages in Chromium against the groupware test server: an
// invitation table, an attached message in its own viewer, an encrypted message unlocked with the
// S/MIME key password, the full-screen reader's keys, and the conversation pane.
import { describe, expect, it } from 'vitest'
import type { Frame, Page } from 'playwright-core'
import { mailSession } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/mailview/readerDriver.ts' })

async function viewOpen(prefs: Record<string, string> = {}) {
  const p = await session.signedIn({ viewport: { width: 1400, height: 860 } })
  await p.call('mountView', { MarkAsReadTimeout: '-1', ...prefs })
  await p.page.waitForSelector('.mail-row')
  return p
}

const special = (...kinds: string[]) =>
  session.control.post('mail/special', { user: 'alice', kinds }) as Promise<{ uids: number[] }>

const subjectShown = (page: Page, subject: string) =>
  page.waitForFunction(
    (s) => document.querySelector('.mail-reader-subject')?.textContent === s,
    subject,
  )

async function frameOf(page: Page, root: string, marker: string): Promise<Frame> {
  const handle = await page.waitForSelector(`${root} iframe.message-frame`)
  const frame = (await handle.contentFrame())!
  await frame.waitForSelector(marker)
  return frame
}

describe('special messages in the reading pane', () => {
  it('shows an invitation without a body as its table', async () => {
    await special('invitation')
    const { page } = await viewOpen()
    await page.click('.mail-row:has-text("Invitation: Planning meeting")')
    await page.waitForSelector('[data-part="invitation"]')
    const rows = await page.$$eval('.mail-invite-table tr', (trs) =>
      trs.map((tr) => [tr.querySelector('th')?.textContent, tr.querySelector('td')?.textContent]),
    )
    expect(rows).toContainEqual(['Summary', 'Planning meeting'])
    expect(rows).toContainEqual(['Organizer', 'Carol Chen <carol@example.test>'])
    expect(rows).toContainEqual(['Location', 'Room 4'])
    expect(rows).toContainEqual(['Priority', 'High'])
    const attendees = await page.$$eval('.mail-invite-attendees li', (li) =>
      li.map((x) => x.textContent),
    )
    expect(attendees).toEqual([
      'Alice Adams <alice@example.test>No Response',
      'Bob Brown <bob@example.test>Accepted',
    ])
    expect(await page.$('iframe.message-frame')).toBeNull()
  })

  it('opens an attached message in its viewer with its images from the containing message', async () => {
    const { uids } = await special('attached')
    const { page } = await viewOpen()
    await page.click('.mail-row:has-text("Fwd: Original plan")')
    await page.click('.mail-attachment-open:has-text("Original plan.eml")')
    await page.waitForSelector('[data-part="inner-message"]')
    expect(await page.textContent('.mail-inner-subject')).toBe('Original plan')
    expect(await page.textContent('.mail-inner .mail-reader-meta')).toContain(
      'Dana Diaz <dana@example.test>',
    )
    expect(await page.textContent('.mail-inner .mail-attachments')).toContain('notes.txt')
    const frame = await frameOf(page, '.mail-inner', '#first')
    const logo = await frame.waitForSelector('img[alt="logo"]')
    expect(await logo.getAttribute('src')).toMatch(
      new RegExp(`/Session/[^/]+/MIME/INBOX-MM-1/${uids[0]}-2\\.2-B/logo\\.png$`),
    )
    // the part address answers with the image, which the frame's policy admits
    await frame.waitForFunction(
      () => (document.querySelector('img[alt="logo"]') as HTMLImageElement).naturalWidth === 1,
    )
    await page.keyboard.press('Escape')
    await page.waitForSelector('[data-part="inner-message"]', { state: 'detached' })
    expect(await page.textContent('.mail-reader-subject')).toBe('Fwd: Original plan')
  })

  it('unlocks an encrypted message with the S/MIME key password, not with a wrong one', async () => {
    await special('encrypted', 'signed')
    const { page } = await viewOpen()
    await page.click('.mail-row:has-text("Signed statement")')
    await subjectShown(page, 'Signed statement')
    await page.waitForSelector('.mail-badge:has-text("Signed")')

    await page.click('.mail-row:has-text("Encrypted note")')
    await page.waitForSelector('[data-part="smime-unlock"]')
    expect(await page.textContent('.mail-reader-date')).toContain('Encrypted')
    await page.fill('[name="smime-password"]', 'guess')
    await page.click('[data-part="smime-unlock"] button[type="submit"]')
    await page.waitForSelector('[data-part="smime-unlock"] [role="alert"]')
    expect(await page.textContent('[data-part="smime-unlock"] [role="alert"]')).toBe(
      'Failed to unlock the S/MIME key. Check the password.',
    )
    await page.fill('[name="smime-password"]', 'smime-secret')
    await page.click('[data-part="smime-unlock"] button[type="submit"]')
    const frame = await frameOf(page, '.mail-reader', '#first')
    expect(await frame.textContent('#first')).toBe('The secret plan')
    expect(await page.$('[data-part="smime-unlock"]')).toBeNull()
  })
})

describe('the full-screen reader', () => {
  it('fills the window, steps through the list without wrapping and leaves on Escape', async () => {
    const { page } = await viewOpen()
    await page.click('.mail-row:has-text("Welcome 2")')
    await page.click('[data-action="full-screen"]')
    const box = await page.$eval('.mail-reader', (el) => el.getBoundingClientRect().toJSON())
    expect(box).toMatchObject({ x: 0, y: 0, width: 1400, height: 860 })
    await page.keyboard.press('ArrowDown')
    await subjectShown(page, 'Welcome 1')
    await page.keyboard.press('ArrowRight')
    await page.keyboard.press('ArrowUp')
    await subjectShown(page, 'Welcome 2')
    await page.keyboard.press('ArrowLeft')
    await subjectShown(page, 'Welcome 3')
    await page.keyboard.press('ArrowUp')
    await page.keyboard.press('Escape')
    await page.waitForSelector('.mail-reader-full', { state: 'detached' })
    expect(await page.textContent('.mail-reader-subject')).toBe('Welcome 3')
  })
})

describe('the conversation pane', () => {
  it('shows a thread with its latest message open, and loads all on expand', async () => {
    await session.control.post('mail/deliver', {
      user: 'alice',
      messages: [
        { subject: 'Budget', text: 'first', html: '<p id="first">first</p>' },
        { subject: 'Re: Budget', text: 'second', html: '<p id="first">second</p>' },
      ],
    })
    const { page } = await viewOpen()
    await page.click('[data-action="conversations"]')
    await page.click('.mail-row:has-text("Re: Budget")')
    await page.waitForSelector('[data-part="conversation"]')
    expect(await page.textContent('.mail-thread-count')).toBe('2 messages in conversation')
    const open = () => page.$$eval('.mail-thread-entry.open', (e) => e.length)
    await expect.poll(open).toBe(1)
    await page.waitForSelector('.mail-thread-entry.open iframe.message-frame')
    await page.click('[data-action="expand-all"]')
    await expect.poll(() => page.$$eval('.mail-thread-entry iframe', (f) => f.length)).toBe(2)
  })

  it('shows an invitation as its table with the answer, as the reading pane does', async () => {
    await special('invitation')
    const { page } = await viewOpen()
    await page.click('[data-action="conversations"]')
    await page.click('.mail-row:has-text("Invitation: Planning meeting")')
    const entry = page.locator('[data-part="conversation"] .mail-thread-entry.open')
    await entry.locator('[data-part="invitation"]').waitFor()
    expect(await entry.locator('.mail-invite-table').innerText()).toContain('Planning meeting')
    await entry.locator('[data-part="calendar-invite-answer"] [data-answer="ACCEPTED"]').waitFor()
    expect(await entry.locator('iframe.message-frame').count()).toBe(0)
  })

  it('shows a message opened before the conversations were built as its conversation', async () => {
    await session.control.post('mail/deliver', {
      user: 'alice',
      messages: [
        { subject: 'Offsite', text: 'first' },
        { subject: 'Re: Offsite', text: 'second' },
      ],
    })
    const { page } = await viewOpen()
    await page.click('.mail-row:has-text("Re: Offsite")')
    await subjectShown(page, 'Re: Offsite')
    await page.click('[data-action="conversations"]')
    await page.waitForSelector('[data-part="conversation"]')
    expect(await page.textContent('.mail-thread-count')).toBe('2 messages in conversation')
  })
})
