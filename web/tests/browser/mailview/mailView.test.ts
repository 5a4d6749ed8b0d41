// The mail view in Chromium against the groupware test server, with the bridge stand-in: hostile
// mail, image blocking, links leaving through the desktop opener, a long list kept virtual.
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import type { Frame, Page } from 'playwright-core'
import { mailSession } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/mailview/viewDriver.ts' })
const { control } = session
const shots = process.env.ZELVO_SCREENSHOTS

async function viewOpen(prefs: Record<string, string> = {}) {
  const opened = await session.signedIn({
    viewport: { width: 1400, height: 860 },
    answers: { open_url: { value: 'opened' } },
  })
  await opened.call('mountView', prefs)
  return opened
}

const HOSTILE =
  '<html><head><style>body{background:url(https://tracker.example/css.png)}</style></head><body>' +
  '<p id="first">Quarterly numbers</p><script>window.parent.__ran = "script"</script>' +
  '<img src="https://tracker.example/pixel.gif" alt="pixel">' +
  '<img src="x" onerror="window.parent.__ran = \'onerror\'">' +
  '<a id="web" href="https://example.org/report">report</a> ' +
  '<a id="js" href="javascript:window.parent.__ran=\'link\'">click</a>' +
  '<svg onload="window.parent.__ran=\'svg\'"></svg></body></html>'

async function messageFrame(page: Page): Promise<Frame> {
  const handle = await page.waitForSelector('iframe.message-frame')
  await page.waitForFunction(() => {
    const f = document.querySelector<HTMLIFrameElement>('iframe.message-frame')
    return !!f?.contentDocument?.querySelector('#first')
  })
  return (await handle.contentFrame())!
}

describe('reading a hostile message', () => {
  it('runs no script, holds back the image until asked, and opens only web links outside', async () => {
    await control.post('mail/deliver', {
      user: 'alice',
      messages: [{ subject: 'Hostile', html: HOSTILE, text: 'fallback' }],
    })
    const { page, standIn } = await viewOpen({ HideMessageImages: 'YES', MarkAsReadTimeout: '-1' })
    await page.click('.mail-row:has-text("Hostile")')
    const frame = await messageFrame(page)

    expect(await page.getAttribute('iframe.message-frame', 'sandbox')).toBe('allow-same-origin')
    expect(await frame.$$('script')).toHaveLength(0)
    // a script written into the frame afterwards does not run either
    await page.evaluate(() => {
      const doc =
        document.querySelector<HTMLIFrameElement>('iframe.message-frame')!.contentDocument!
      const s = doc.createElement('script')
      s.textContent = 'window.parent.__ran = "written"'
      doc.body.appendChild(s)
    })
    expect(await page.evaluate(() => (window as { __ran?: string }).__ran ?? null)).toBeNull()

    const pixel = await frame.$('img[alt="pixel"]')
    expect(await pixel!.getAttribute('data-blocked-src')).toBe('https://tracker.example/pixel.gif')
    expect(await pixel!.getAttribute('src')).toBe('')
    await page.click('[data-action="show-images"]')
    const shown = await messageFrame(page)
    expect(await (await shown.$('img[alt="pixel"]'))!.getAttribute('src')).toBe(
      'https://tracker.example/pixel.gif',
    )

    await shown.click('#js')
    await shown.click('#web')
    const opened = await standIn.waitForCall('open_url')
    expect(opened.args).toEqual({ url: 'https://example.org/report' })
    expect(standIn.callsOf('open_url')).toHaveLength(1)
    expect(await page.evaluate(() => (window as { __ran?: string }).__ran ?? null)).toBeNull()
    if (shots) await page.screenshot({ path: join(shots, 'mailview-reading-light.png') })
  })
})

describe('the message list', () => {
  it('keeps about a hundred of 20,000 rows in the document', async () => {
    const { page, call } = await viewOpen()
    await page.waitForSelector('.mail-row')
    await call('fillRows', 20000)
    await page.waitForFunction(() =>
      document.querySelector('.mail-row[data-uid="1"]')?.textContent?.includes('Row 1'),
    )
    const rows = await page.$$eval('.mail-row', (r) => r.length)
    expect(rows).toBeGreaterThan(30)
    expect(rows).toBeLessThan(160)
    await page.$eval('.mail-list-scroller', (el) => (el.scrollTop = el.scrollHeight))
    await page.waitForFunction(() => document.querySelector('.mail-row[data-uid="20000"]') !== null)
    expect(await page.$$eval('.mail-row', (r) => r.length)).toBeLessThan(160)
  })
})

describe('screens', () => {
  it.skipIf(!shots)('light and dark', async () => {
    await control.post('mail/deliver', {
      user: 'alice',
      messages: [
        {
          subject: 'Quarterly report',
          from: 'Dana Diaz <dana@example.test>',
          html: '<h2>Numbers</h2><p>Revenue grew <b>12%</b>. See <a href="https://example.org">the report</a>.</p><blockquote>Earlier: please send the figures.</blockquote>',
        },
      ],
    })
    const { page, call } = await viewOpen({ MarkAsReadTimeout: '-1' })
    await page.click('.mail-row:has-text("Quarterly report")')
    await page.waitForSelector('iframe.message-frame')
    await page.waitForTimeout(300)
    await page.screenshot({ path: join(shots!, 'mailview-light.png') })
    await call('setDark', true)
    await page.waitForTimeout(300)
    await page.screenshot({ path: join(shots!, 'mailview-dark.png') })
    await page.click('.mail-reader-actions button[title="Reply"]')
    await page.waitForSelector('.composer')
    await page.screenshot({ path: join(shots!, 'composer-dark.png') })
  })
})
