// The general tab's profile photo and the offline cache tab of the built page in Chromium against
// the groupware test server: a photo set and removed, and a folder's cache built and cleared.
import { describe, expect, it } from 'vitest'
import { aliceSettings, settingsSuite, until } from './settingsPage'

const suite = settingsSuite()

const PIXEL_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  'base64',
)

describe('profile photo', () => {
  it('refuses a file that is no image, then sets a photo and removes it', async () => {
    const w = await aliceSettings(suite.browser, suite.pages, suite.vexmo, '#general')
    suite.open.push(w)
    const picker = '[data-part="photo-picker"]'
    await w.page.setInputFiles(picker, {
      name: 'notes.txt',
      mimeType: 'text/plain',
      buffer: Buffer.from('not a picture'),
    })
    await w.page.waitForSelector('text=Please choose an image file.')
    await w.page.setInputFiles(picker, { name: 'me.png', mimeType: 'image/png', buffer: PIXEL_PNG })
    // the stored photo comes back as the JPEG the page made of the picture
    const photo = w.page.locator('[data-part="own-photo"]')
    await until(
      async () => (await photo.getAttribute('src'))?.startsWith('data:image/jpeg;base64,/9j/'),
      'the new photo shown',
    )
    await w.page.click('[data-action="remove-photo"]')
    const dialog = w.page.locator('[role="alertdialog"]')
    expect(await dialog.textContent()).toContain('Remove your profile picture?')
    await dialog.locator('.btn-danger').click()
    await photo.waitFor({ state: 'detached' })
    await w.page.waitForSelector('text=Upload photo')
  })
})

describe('offline cache', () => {
  it('switched on, a folder is built, then cleared after the question', async () => {
    const w = await aliceSettings(suite.browser, suite.pages, suite.vexmo, '#cache')
    suite.open.push(w)
    await w.page.check('[data-action="cache-enabled"]')
    const stored = await until(async () => {
      const prefs = await suite.control.get<{ op: string; body: string }[]>('settings/prefs', {
        user: 'alice',
      })
      return prefs.find((p) => p.op === 'prefsStore' && p.body.startsWith('<CacheSettings>'))
    }, 'the cache settings stored')
    expect(stored.body).toContain('"enabled":true')

    const inbox = '[data-folder="INBOX"]'
    await w.page.click(`${inbox}[data-cached="false"] [data-action="build-folder"]`)
    await w.page.waitForSelector(`${inbox}[data-cached="true"]`)
    await w.page.click(`${inbox} [data-action="clear-folder"]`)
    const dialog = w.page.locator('[role="alertdialog"]')
    expect(await dialog.textContent()).toContain('Clear cache for "INBOX"? This cannot be undone.')
    await dialog.locator('.btn-danger').click()
    await w.page.waitForSelector(`${inbox}[data-cached="false"]`)
  })
})
