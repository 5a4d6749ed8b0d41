// What a new user meets first in the main window, in Chromium against the groupware test server:
// the own avatar, a message without a Date header, invitation words and dates in German, the
// error line of a lost connection, the panes at 800 x 600, where typing starts, a message told in
// pictures while they are held back, "Load more" and the folder under a dragged row. With
// ZELVO_SCREENSHOTS set the screens are written there.
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { mailSession, until } from '../support/mailSession'

const shots = process.env.ZELVO_SCREENSHOTS
const session = mailSession({ driver: '/tests/browser/mailview/firstUseDriver.ts' })

async function shell(prefs: Record<string, string> = {}, viewport = { width: 1280, height: 800 }) {
  const p = await session.signedIn({ viewport })
  await p.call('mountShell', { MarkAsReadTimeout: '-1', ...prefs })
  await p.page.waitForSelector('.mail-row')
  return p
}

const deliver = (messages: Record<string, unknown>[], mailbox = 'INBOX') =>
  session.control.post('mail/deliver', {
    user: 'alice',
    mailbox,
    messages,
    quiet: true,
  }) as Promise<{
    uids: number[]
  }>

async function shot(page: Page, name: string): Promise<void> {
  if (shots) await page.screenshot({ path: join(shots, `${name}.png`) })
}

/** Waits until the reader shows `subject`; a failure tells what the reader and the list showed. */
async function subjectShown(page: Page, subject: string): Promise<void> {
  try {
    await page.waitForFunction(
      (s) => document.querySelector('.mail-reader-subject')?.textContent === s,
      subject,
    )
  } catch (err) {
    const seen = await page.evaluate(() => ({
      reader: document.querySelector('.mail-reader-subject')?.textContent ?? null,
      rows: [...document.querySelectorAll('.mail-row')].map((r) => r.textContent),
    }))
    throw new Error(`the reader never showed "${subject}": ${JSON.stringify(seen)}`, { cause: err })
  }
}

const frameText = async (page: Page, root = '.mail-reader') => {
  const handle = await page.waitForSelector(`${root} iframe.message-frame`)
  const frame = (await handle.contentFrame())!
  return frame
}

describe('the side bar', () => {
  it('shows the own initials on the colour of the name', async () => {
    const { page } = await shell()
    await page.waitForSelector('.sidebar-user .user-avatar')
    await shot(page, 'uia-avatar')
    const initial = page.locator('.sidebar-user .user-avatar-initial')
    await initial.waitFor()
    expect(await initial.textContent()).toBe('AA')
    const colour = await initial.evaluate((e) => getComputedStyle(e).backgroundColor)
    // the seeded photo is a single red pixel, a placeholder; "Alice Adams" hashes to #ef4444
    expect(colour).toBe('rgb(239, 68, 68)')
  })
})

describe('a message without a Date header', () => {
  it('keeps its place by its arrival and shows no invalid date', async () => {
    const now = Date.now()
    await deliver([
      { subject: 'Oldest', text: 'one', date: now - 3 * 3600_000 },
      {
        mime: [
          'From: Carol Chen <carol@example.test>',
          'To: Alice Adams <alice@example.test>',
          'Subject: Undated',
          'MIME-Version: 1.0',
          'Content-Type: text/plain; charset=utf-8',
          '',
          'No date here.',
        ].join('\r\n'),
        date: now - 2 * 3600_000,
      },
      { subject: 'Newest', text: 'three', date: now - 3600_000 },
    ])
    const { page, call } = await shell()
    const before = await call<string[]>('shownSubjects')
    expect(before.indexOf('Undated')).toBe(before.indexOf('Newest') + 1)
    await page.click('.mail-row:has-text("Undated")')
    await subjectShown(page, 'Undated')
    const frame = await frameText(page)
    await frame.waitForFunction(() => document.body.textContent?.includes('No date here.'))
    expect(await call<string[]>('shownSubjects')).toEqual(before)
    const header = await page.textContent('.mail-reader-date')
    expect(header).not.toMatch(/invalid/i)
    expect(await page.textContent('.mail-row:has-text("Undated") .mail-row-date')).not.toBe('')
    await shot(page, 'uia-undated')
  })
})

describe('German', () => {
  it('writes the invitation and the dates in German', async () => {
    await session.control.post('mail/special', { user: 'alice', kinds: ['invitation'] })
    const { page, call } = await shell()
    await call('setLanguage', 'de')
    await page.click('.mail-row:has-text("Invitation: Planning meeting")')
    await page.waitForSelector('[data-part="invitation"]')
    const rows = await page.$$eval('.mail-invite-table tbody > tr', (trs) =>
      trs.map((tr) => [tr.querySelector('th')?.textContent, tr.querySelector('td')?.textContent]),
    )
    expect(rows).toContainEqual(['Beginn', expect.stringMatching(/Freitag, 18\. Dezember 2026/)])
    expect(rows.map((r) => r[0])).not.toContain('Status')
    const attendees = await page.$$eval('.mail-invite-attendees li', (li) =>
      li.map((x) => x.textContent),
    )
    expect(attendees).toEqual([
      'Alice Adams <alice@example.test>Keine Antwort',
      'Bob Brown <bob@example.test>Zugesagt',
    ])
    const date = await page.textContent('.mail-reader-date')
    expect(date).toMatch(
      /(Montag|Dienstag|Mittwoch|Donnerstag|Freitag|Samstag|Sonntag), \d+\. \p{L}+ \d{4}/u,
    )
    await shot(page, 'uia-german')
  })
})

describe('a lost connection', () => {
  it("reads in the page's words and goes once the session is back", async () => {
    const { page, call } = await shell()
    await call('dropSession')
    await call(
      'setListError',
      'error sending request for url (https://mail.example.test:443/Session/x/sync): Failed to connect to mail.example.test port 443: Connection refused',
    )
    const line = page.locator('.mail-list-error')
    await line.waitFor()
    expect(await line.textContent()).toBe('Connection to server lost')
    await shot(page, 'uia-connection')
    await call('sessionBack')
    await line.waitFor({ state: 'detached' })
  })
})

describe('at 800 x 600', () => {
  it("keeps every pane in the window and opens a message in the list's place", async () => {
    const { page, call } = await shell({}, { width: 800, height: 600 })
    type Boxes = Record<string, { left: number; right: number; width: number }>
    let boxes = await call<Boxes>('paneBoxes')
    expect(Object.keys(boxes)).toEqual(['sidebar', 'mail-folders', 'mail-list'])
    for (const b of Object.values(boxes)) expect(b.right).toBeLessThanOrEqual(800)
    await shot(page, 'uia-narrow-list')
    await page.click('.mail-row >> nth=0')
    await page.waitForSelector('.mail-reader-subject')
    boxes = await call<Boxes>('paneBoxes')
    expect(Object.keys(boxes)).toEqual(['sidebar', 'mail-folders', 'mail-reader'])
    expect(boxes['mail-reader']!.right).toBeLessThanOrEqual(800)
    expect(boxes['mail-reader']!.width).toBeGreaterThanOrEqual(300)
    await shot(page, 'uia-narrow-reader')
    await page.click('[data-action="back-to-list"]')
    await page.waitForSelector('.mail-list')
    expect(Object.keys(await call<Boxes>('paneBoxes'))).toContain('mail-list')
  })

  it('lets all three panes share a wide window', async () => {
    const { page, call } = await shell()
    await page.click('.mail-row >> nth=0')
    await page.waitForSelector('.mail-reader-subject')
    const boxes = await call<Record<string, unknown>>('paneBoxes')
    expect(Object.keys(boxes)).toEqual(['sidebar', 'mail-folders', 'mail-list', 'mail-reader'])
    expect(await page.isVisible('[data-action="back-to-list"]')).toBe(false)
  })
})

describe('where typing starts', () => {
  const focused = (page: Page) =>
    page.evaluate(() => {
      const e = document.activeElement as HTMLElement | null
      if (!e) return ''
      if (e.closest('.rich-editor-content') || e.classList.contains('ProseMirror')) return 'body'
      if (e.closest('.recipient-field')) return 'to'
      return e.className
    })

  it('is the To field of a new message and the body of a reply; Enter takes the suggestion', async () => {
    await session.control.post('contacts/set', {
      user: 'alice',
      contacts: [{ name: 'Zed Zorn', email: 'zed@zorn.test' }],
    })
    const { page } = await shell()
    await page.click(`.mail-list-head button[title="New Email"]`)
    await page.waitForSelector('.composer')
    await shot(page, 'uia-composer')
    await until(() => focused(page).then((f) => (f === 'to' ? f : null)), 'To focused')
    await page.keyboard.type('ze')
    await page.waitForSelector('.email-autocomplete-row.active')
    await page.keyboard.press('Enter')
    await page.waitForSelector('.recipient-chip[title="Zed Zorn <zed@zorn.test>"]')
    await page.click('.composer-foot .btn:last-child')
    await page.waitForSelector('.composer', { state: 'detached' })
    await page.click('.mail-row >> nth=0')
    await page.waitForSelector('.mail-reader-subject')
    await page.click('.mail-reader-actions button[title="Reply"]')
    await page.waitForSelector('.composer')
    await until(() => focused(page).then((f) => (f === 'body' ? f : null)), 'body focused')
  })

  it('is the text field of the search panel', async () => {
    const { page } = await shell()
    await page.click('[data-action="search"]')
    await page.waitForSelector('.mail-search-text')
    expect(
      await page.evaluate(() => document.activeElement?.classList.contains('mail-search-text')),
    ).toBe(true)
  })
})

describe('pictures held back', () => {
  it('show the text of a message told in pictures, and the pictures on request', async () => {
    await deliver([
      {
        subject: 'Spring offers',
        html: '<table><tr><td><img src="https://shop.example/banner.png" alt=""></td></tr><tr><td><img src="https://shop.example/bikes.png" alt=""></td></tr></table>',
        text: 'Spring offers: forty new bikes, repairs within a day and free delivery in town.',
      },
    ])
    const { page } = await shell({ HideMessageImages: 'YES' })
    await page.click('.mail-row:has-text("Spring offers")')
    await page.waitForSelector('[data-bar="images"]')
    const frame = await frameText(page)
    await frame.waitForSelector('body')
    await shot(page, 'uia-pictures')
    await frame.waitForFunction(() => document.body.textContent?.includes('forty new bikes'))
    await page.click('[data-action="show-images"]')
    await page.waitForSelector('[data-bar="images"]', { state: 'detached' })
    const shown = await frameText(page)
    await shown.waitForSelector('img[src="https://shop.example/bikes.png"]', { state: 'attached' })
  })
})

describe('an attached message while pictures are held back', () => {
  it('shows its inline picture, a part of the message, not remote content', async () => {
    await session.control.post('mail/special', { user: 'alice', kinds: ['attached'] })
    const { page } = await shell({ HideMessageImages: 'YES' })
    await page.click('.mail-row:has-text("Fwd: Original plan")')
    await page.click('.mail-attachment-open:has-text("Original plan.eml")')
    const handle = await page.waitForSelector('.mail-inner iframe.message-frame')
    const frame = (await handle.contentFrame())!
    await frame.waitForSelector('img[alt="logo"]', { state: 'attached' })
    await shot(page, 'uia-cid')
    await frame.waitForFunction(
      () => (document.querySelector('img[alt="logo"]') as HTMLImageElement).naturalWidth === 1,
    )
    expect(await page.$('.mail-inner .mail-images-bar')).toBeNull()
  })
})

describe('a link in a message', () => {
  it("opens outside and leaves the message as it is, in either engine's way", async () => {
    await deliver([
      {
        subject: 'Report ready',
        html: '<p id="first">The <a id="web" href="https://example.org/report">report</a>.</p>',
      },
    ])
    const p = await session.signedIn({ answers: { open_url: { value: null } } })
    await p.call('mountShell', { MarkAsReadTimeout: '-1' })
    const { page, standIn } = p
    await page.click('.mail-row:has-text("Report ready")')
    const handle = await page.waitForSelector('.mail-reader iframe.message-frame')
    const frame = (await handle.contentFrame())!
    await frame.waitForSelector('#web[target="zelvo-link"]', { state: 'attached' })
    // a mark on the shown document: a reload of the message would lose it
    await page.evaluate(() => {
      const doc = document.querySelector<HTMLIFrameElement>('.mail-reader iframe')!.contentDocument!
      doc.body.dataset.kept = 'yes'
    })
    // Chromium: the view's listener in the frame takes the click
    await frame.click('#web')
    await standIn.waitForCall('open_url')
    // WebKit runs no listener in the frame: with the view's listener kept from the click, the
    // link itself leads the hidden frame to the marked page, which the view reads
    await page.evaluate(() => {
      const doc = document.querySelector<HTMLIFrameElement>('.mail-reader iframe')!.contentDocument!
      doc.addEventListener('click', (e) => e.stopPropagation(), true)
      doc
        .querySelector<HTMLAnchorElement>('#web')!
        .setAttribute(
          'href',
          'about:blank#zelvo-open=' + encodeURIComponent('https://example.org/other'),
        )
    })
    await frame.click('#web')
    await until(
      async () => (standIn.callsOf('open_url').length === 2 ? true : null),
      'the second link opened',
    )
    const urls = standIn.callsOf('open_url').map((c) => c.args.url)
    expect(urls).toEqual(['https://example.org/report', 'https://example.org/other'])
    expect(
      await page.evaluate(
        () =>
          document.querySelector<HTMLIFrameElement>('.mail-reader iframe')!.contentDocument!.body
            .dataset.kept,
      ),
    ).toBe('yes')
  })
})

describe('the end of a folder', () => {
  it('offers no "Load more" once a message of a short folder is deleted', async () => {
    await deliver([{ subject: 'One' }, { subject: 'Two' }, { subject: 'Three' }], 'Projects')
    const { page, call } = await shell()
    await page.click('.mail-folder[data-path="Projects"]')
    // the folder listed whole, so that no later answer replaces the rows under the click
    await expect
      .poll(() => call<{ folder: string; shown: number }>('listState'))
      .toMatchObject({ folder: 'Projects', shown: 3 })
    await page.click('.mail-row:has-text("Two")')
    await subjectShown(page, 'Two')
    await page.click('.mail-reader-actions .btn-danger-ghost')
    await page.waitForSelector('.mail-row:has-text("Two")', { state: 'detached' })
    await shot(page, 'uia-load-more')
    expect(await call<{ shown: number; total: number }>('listState')).toMatchObject({ shown: 2 })
    expect(await page.$('.mail-list-more')).toBeNull()
  })
})

describe('dragging a row', () => {
  it('marks the folder under it and no other, and moves the row on a drop', async () => {
    const { page } = await shell()
    // The events of a drag as the engine sends them, with one transfer object throughout.
    const transfer = await page.evaluateHandle(() => new DataTransfer())
    const row = '.mail-row:has-text("Welcome 1")'
    const trash = '.mail-folder[data-path="Trash"]'
    await page.dispatchEvent(row, 'dragstart', { dataTransfer: transfer })
    for (const type of ['dragenter', 'dragover'])
      await page.dispatchEvent(trash, type, { dataTransfer: transfer })
    await page.waitForSelector(`${trash}.drag-over`)
    await shot(page, 'uia-drag')
    expect(await page.locator('.mail-folder.drag-over').count()).toBe(1)
    // a drag entering a folder is accepted there, so that the engine sends its dragover to it
    expect(
      await page.evaluate(
        ([sel, dt]) => {
          const e = new DragEvent('dragenter', {
            bubbles: true,
            cancelable: true,
            dataTransfer: dt,
          })
          document.querySelector(sel as string)!.dispatchEvent(e)
          return e.defaultPrevented
        },
        ['.mail-folder[data-path="Junk"]', transfer] as const,
      ),
    ).toBe(true)
    await page.dispatchEvent(trash, 'drop', { dataTransfer: transfer })
    await page.waitForSelector(row, { state: 'detached' })
    expect(await page.locator('.mail-folder.drag-over').count()).toBe(0)
  })
})
