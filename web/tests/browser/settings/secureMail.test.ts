// The secure mail and access rights tabs of the built page in Chromium against the groupware
// test server: the second factor from set-up to a sign-in with its code, the certificate's
// generate, import, unlock and lock, the access list saved with the helper program missing, and a
// subscription left.
import { describe, expect, it } from 'vitest'
import {
  aliceSettings,
  codeOf,
  makePfx,
  openSettings,
  settingsSuite,
  signInWindow,
  submitSignIn,
  until,
} from './settingsPage'

const suite = settingsSuite()

interface Account {
  acl: { pattern: string; rights: string }[]
}

describe('secure mail', () => {
  it('second factor: set up from the shown secret, enforced, then sign-in takes its code', async () => {
    const w = await aliceSettings(suite.browser, suite.pages, suite.vexmo, '#securemail')
    suite.open.push(w)
    await w.page.click('[data-action="totp-setup"]')
    const secret = (await w.page.textContent('[data-totp="secret"]'))?.trim() ?? ''
    expect(secret).toMatch(/^[A-Z2-7]+$/)
    await w.page.fill('#totp-code', codeOf(secret))
    await w.page.click('[data-action="totp-verify"]')
    await w.page.waitForSelector('[data-action="totp-clear"]')
    await w.page.click('[data-action="totp-enforce"]')
    await w.page.fill('[data-totp="enforce-code"]', codeOf(secret))
    await w.page.click('[data-action="totp-enforce-confirm"]')
    await w.page.waitForSelector('text=Two-factor authentication is now required.')

    await w.close()
    suite.open.pop()
    await suite.browser.context.clearCookies()
    const again = await signInWindow(suite.browser, suite.pages, suite.vexmo)
    suite.open.push(again)
    await submitSignIn(again, suite.vexmo, 'alice', 'alice-secret')
    await again.page.click('.second-factor button.btn-primary')
    await again.page.waitForSelector('input[name=code]')
    await again.page.fill('input[name=code]', codeOf(secret))
    await again.page.click('.second-factor-form button[type=submit]')
    await openSettings(again, '#securemail')
    await again.page.waitForSelector('[data-action="totp-clear"]')
  })

  it('certificate: generate, which unlocks, then lock and unlock again', async () => {
    await suite.control.post('settings/smime', { user: 'alice', remove: true })
    const w = await aliceSettings(suite.browser, suite.pages, suite.vexmo, '#securemail')
    suite.open.push(w)
    await w.page.fill('[data-cert="generate-password"]', 'cert-pass-1')
    await w.page.fill('[data-cert="generate-confirm"]', 'cert-pass-1')
    await w.page.click('[data-action="generate"]')
    await w.page.waitForSelector('[data-cert-state="ready"]')
    await w.page.waitForSelector('text=Certificate generated.')
    await w.page.click('[data-action="lock"]')
    await w.page.waitForSelector('[data-cert-state="locked"]')
    await w.page.fill('[data-cert="key-password"]', 'wrong-pass')
    await w.page.click('[data-action="unlock"]')
    await w.page.waitForSelector('text=Failed to unlock the key. Check the password.')
    await w.page.fill('[data-cert="key-password"]', 'cert-pass-1')
    await w.page.press('[data-cert="key-password"]', 'Enter')
    await w.page.waitForSelector('[data-cert-state="ready"]')
    const subject = await w.page.textContent('[data-cert-state] dd')
    expect(subject).toMatch(/CN=/)
  })

  it('certificate: a PFX file imported with its file password, then unlocked', async () => {
    await suite.control.post('settings/smime', { user: 'alice', remove: true })
    const w = await aliceSettings(suite.browser, suite.pages, suite.vexmo, '#securemail')
    suite.open.push(w)
    await w.page.setInputFiles('[data-cert="pfx-file"]', {
      name: 'alice.p12',
      mimeType: 'application/x-pkcs12',
      buffer: makePfx('alice@example.test', 'file-pass'),
    })
    await w.page.fill('[data-cert="pfx-password"]', 'wrong-file-pass')
    await w.page.fill('[data-cert="storage-password"]', 'store-pass')
    await w.page.click('[data-action="import-cert"]')
    await w.page.waitForSelector('text=Failed to import the certificate.')
    await w.page.fill('[data-cert="pfx-password"]', 'file-pass')
    await w.page.click('[data-action="import-cert"]')
    await w.page.waitForSelector('text=Certificate imported.')
    await w.page.waitForSelector('[data-cert-state="locked"]')
    expect(await w.page.textContent('[data-cert-state] dd')).toMatch(/CN=Import Test/)
    await w.page.fill('[data-cert="key-password"]', 'store-pass')
    await w.page.click('[data-action="unlock"]')
    await w.page.waitForSelector('[data-cert-state="ready"]')
  })
})

describe('access rights', () => {
  it('with the helper missing the text shows, and the access list still saves', async () => {
    await suite.control.post('settings/accessrights', { mode: 'missing' })
    const w = await aliceSettings(suite.browser, suite.pages, suite.vexmo, '#accessrights')
    suite.open.push(w)
    await w.page.waitForSelector('[data-message="helper-missing"]')
    await w.page.click('[data-action="add-acl-row"]')
    const added = w.page.locator('tr[data-acl-row]').last()
    await added.locator('[data-acl="user"]').fill('carol')
    await added.locator('[data-acl="c"]').check()
    await w.page.click('[data-action="save-acl"]')
    const account = await until(async () => {
      const a = await suite.control.get<Account>('settings/account', { user: 'alice' })
      return a.acl.some((e) => e.pattern === 'carol') ? a : undefined
    }, 'the access entry of carol')
    expect(account.acl.find((e) => e.pattern === 'carol')?.rights).toMatch(/c/)
  })

  it('"Unsubscribe" under "Shared with me" ends the subscription', async () => {
    const w = await aliceSettings(suite.browser, suite.pages, suite.vexmo, '#accessrights')
    suite.open.push(w)
    await w.page.click('[data-unsubscribe="~bob/Shared"]')
    await w.page.waitForSelector('[data-unsubscribe="~bob/Shared"]', { state: 'detached' })
    expect(await w.page.locator('[data-part="shared-with-me"] [role="alert"]').count()).toBe(0)
  })
})
