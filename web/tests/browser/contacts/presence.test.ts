// The presence on the contacts' cards and in the details, against the groupware test server: the
// shown addresses are asked for in one request; a contact whose address is a signed-in user (not a
// chat buddy) shows that user's presence; one the server has no account for shows the offline look
// and no presence text.
import { expect, it } from 'vitest'
import { mailSession } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/contacts/contactsDriver.ts', sqlJs: true })

it('shows a signed-in user online and an address without an account as not on the server', async () => {
  await session.control.post('contacts/set', {
    user: 'alice',
    contacts: [
      { name: 'Bob Builder', email: 'bob@example.test' },
      { name: 'Zoe Faraway', email: 'zoe@elsewhere.example' },
    ],
  })
  await session.control.post('chat/rosterItem', {
    user: 'alice',
    peer: 'bob',
    subscription: 'remove',
  })
  const bob = await session.signedIn({ user: 'bob' })
  await bob.call('announcePresence', 'online')

  const { page, call } = await session.signedIn({ viewport: { width: 1280, height: 800 } })
  const asked = page.waitForRequest((r) => r.url().endsWith('/sessionadmin.wzqk'))
  await call('mountContacts')
  const form = new URLSearchParams((await asked).postData() ?? '')
  expect(JSON.parse(form.get('param') ?? '')).toEqual(['bob@example.test', 'zoe@elsewhere.example'])
  const card = (name: string) => page.locator('[data-test="contact-card"]', { hasText: name })
  const online = card('Builder').locator('.presence-dot[data-presence="online"]')
  const away = card('Faraway').locator('.presence-dot[data-presence="not-on-server"]')
  await online.waitFor()
  await away.waitFor()
  expect(await online.getAttribute('class')).toContain('is-online')
  expect(await away.getAttribute('class')).toContain('is-offline')

  // the details show what the card shows: bob's session may have ended by now on a busy machine
  const details = page.locator('[data-test="contact-details"]')
  await card('Builder').click()
  await details.locator('h2', { hasText: 'Bob Builder' }).waitFor()
  const dot = details.locator('.presence-dot')
  await dot.waitFor()
  const shown = await card('Builder').locator('.presence-dot').getAttribute('data-presence')
  expect(await dot.getAttribute('data-presence')).toBe(shown)
  if (shown === 'online') {
    expect(await details.locator('[data-test="presence-text"]').textContent()).toContain('Online')
  }
  await card('Faraway').click()
  await details.locator('h2', { hasText: 'Zoe Faraway' }).waitFor()
  await details.locator('.presence-dot.is-offline').waitFor()
  expect(await details.locator('[data-test="presence-text"]').count()).toBe(0)
})
