// The search panel of the mail view in Chromium against the groupware test server: a text search
// on the local index and on the server task, results in the list, clearing back to the folder.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { mailSession, nativeDownload } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/mailview/readerDriver.ts', sqlJs: true })

/** Rows on screen: the virtual list keeps spare rows out of view. */
const shownRows = (page: Page) =>
  page.$$eval('.mail-row', (rows) =>
    rows.filter((r) => r.getBoundingClientRect().bottom > 0).map((r) => r.textContent ?? ''),
  )

async function clickShownRow(page: Page, text: string) {
  const box = await page.$$eval(
    '.mail-row',
    (rows, t) => {
      const row = rows.find(
        (r) => r.getBoundingClientRect().bottom > 0 && r.textContent?.includes(t),
      )
      const b = row?.getBoundingClientRect()
      return b ? { x: b.x + b.width / 2, y: b.y + b.height / 2 } : null
    },
    text,
  )
  if (!box) throw new Error(`no row shows ${text}`)
  await page.mouse.click(box.x, box.y)
}

async function viewOpen() {
  const p = await session.signedIn({
    viewport: { width: 1400, height: 860 },
    answers: { download_file_base64: nativeDownload },
  })
  await p.call('mountView', { MarkAsReadTimeout: '-1' })
  await p.page.waitForSelector('.mail-row')
  return p
}

describe('the search panel', () => {
  it.each(['local', 'server'])(
    'finds messages on the %s target and clears back',
    async (target) => {
      await session.control.post('mail/deliver', {
        user: 'alice',
        messages: [{ subject: 'Invoice April', text: 'amount due' }],
      })
      const { page, call } = await viewOpen()
      await page.click('[data-action="search"]')
      await page.waitForSelector(`[data-target="${target}"]`)
      await page.click(`[data-target="${target}"]`)
      await page.fill('.mail-search-text', 'I')
      expect(await page.isDisabled('.mail-search button[type="submit"]')).toBe(true)
      await page.fill('.mail-search-text', 'Invoice')
      await page.press('.mail-search-text', 'Enter')
      await expect.poll(() => shownRows(page)).toHaveLength(1)
      expect((await shownRows(page))[0]).toContain('Invoice April')
      expect(await page.textContent('.mail-list-title')).toBe('Search results')
      const state = await call<{ results: { mailbox: string }[] }>('searchSnapshot')
      expect(state.results).toEqual([{ mailbox: 'INBOX', subject: 'Invoice April' }])

      await clickShownRow(page, 'Invoice April')
      await page.waitForFunction(() =>
        document.querySelector('.mail-reader-subject')?.textContent?.includes('Invoice April'),
      )
      // the body read after the result was opened is shown
      const frame = await (
        await page.waitForSelector('.mail-reader iframe.message-frame')
      ).contentFrame()
      await frame!.waitForSelector('text=amount due')

      await page.click('[data-action="clear-search"]')
      await expect.poll(() => shownRows(page)).toHaveLength(4)
      expect(await page.inputValue('.mail-search-text')).toBe('')
    },
  )
})
