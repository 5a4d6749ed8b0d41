// Screens of the contacts view in light and dark theme and at 800×600: the tree with the
// directory, Recent and the shared owner open, the cards of the element vCards and one opened,
// written to ZELVO_SCREENSHOTS when set.
import { join } from 'node:path'
import { describe, it } from 'vitest'
import { mailSession } from '../support/mailSession'

const shots = process.env.ZELVO_SCREENSHOTS
const session = mailSession({ driver: '/tests/browser/contacts/contactsDriver.ts', sqlJs: true })

const SIZES = [
  ['', { width: 1400, height: 900 }],
  ['-800x600', { width: 800, height: 600 }],
] as const

describe('screens', () => {
  it.skipIf(!shots)('the tree, the cards and an opened contact', async () => {
    for (const dark of [false, true]) {
      for (const [suffix, viewport] of SIZES) {
        const p = await session.signedIn({ viewport })
        await p.call('mountContacts', dark)
        const row = (path: string) => `.contacts-folder[data-path="${path}"]`
        await p.page.waitForSelector(row('Clients'))
        await p.page.click(`${row('Contacts')} .contacts-folder-toggle`)
        await p.page.click(row('$shared$'))
        await p.page.click(row('$shared:bob$'))
        await p.page.click(row('Clients'))
        await p.page.waitForSelector('[data-test="contact-card"]:has-text("Jonas")')
        const at = await p.call<{ x: number; y: number }>('pointOf', 'Hanna Berger')
        await p.page.mouse.click(at.x, at.y)
        await p.page.waitForSelector('[data-test="contact-details"] >> text=berger.example')
        const theme = dark ? 'dark' : 'light'
        await p.page.screenshot({ path: join(shots!, `contacts-${theme}${suffix}.png`) })
      }
    }
  })
})
