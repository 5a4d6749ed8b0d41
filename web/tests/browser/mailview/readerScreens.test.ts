// Screens of the reader's parts in light and dark theme, written to ZELVO_SCREENSHOTS when set.
import { join } from 'node:path'
import { describe, it } from 'vitest'
import type { Page } from 'playwright-core'
import { mailSession } from '../support/mailSession'

const shots = process.env.ZELVO_SCREENSHOTS
const session = mailSession({ driver: '/tests/browser/mailview/readerDriver.ts' })

async function both(
  page: Page,
  call: (n: string, ...a: unknown[]) => Promise<unknown>,
  name: string,
) {
  await call('setDark', false)
  await page.screenshot({ path: join(shots!, `${name}-light.png`) })
  await call('setDark', true)
  await page.waitForFunction(() => document.documentElement.classList.contains('dark'))
  await page.screenshot({ path: join(shots!, `${name}-dark.png`) })
  await call('setDark', false)
}

describe('screens', () => {
  it.skipIf(!shots)(
    'search panel, invitation, attached message, unlock, conversation',
    async () => {
      await session.control.post('mail/special', {
        user: 'alice',
        kinds: ['invitation', 'attached', 'encrypted'],
      })
      await session.control.post('mail/deliver', {
        user: 'alice',
        messages: [{ subject: 'Re: Welcome 3', html: '<p>Thanks for the welcome.</p>' }],
      })
      const { page, call } = await session.signedIn({ viewport: { width: 1400, height: 860 } })
      await call('mountView', { MarkAsReadTimeout: '-1' })
      await page.waitForSelector('.mail-row')
      await page.click('[data-action="search"]')
      await page.click('[data-mode="attachment"]')
      await page.click('[data-group="pdf"]')
      await page.click('.mail-row:has-text("Invitation: Planning meeting")')
      await page.waitForSelector('[data-part="invitation"]')
      await both(page, call, 'reader-invitation')
      await page.click('[data-action="search"]')
      await page.click('.mail-row:has-text("Encrypted note")')
      await page.waitForSelector('[data-part="smime-unlock"]')
      await both(page, call, 'reader-unlock')
      await page.click('.mail-row:has-text("Fwd: Original plan")')
      await page.click('.mail-attachment-open:has-text("Original plan.eml")')
      await page.waitForSelector('[data-part="inner-message"] iframe')
      await page.waitForTimeout(300)
      await both(page, call, 'reader-inner')
      await page.keyboard.press('Escape')
      await page.click('[data-action="conversations"]')
      await page.click('.mail-row:has-text("Re: Welcome 3")')
      await page.waitForSelector('.mail-thread-entry.open iframe')
      await page.waitForTimeout(300)
      await both(page, call, 'reader-conversation')
    },
    180_000,
  )
})
