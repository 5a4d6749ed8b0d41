// The settings view of the built page in Chromium against the groupware test server: the tabs,
// a preference write, the language switch and the vacation rules acting on delivered mail.
import { describe, expect, it } from 'vitest'
import type { BuiltWindow } from '../support/builtPage'
import { aliceSettings, settingsSuite, until } from './settingsPage'

const suite = settingsSuite()

interface PrefsRecord {
  seq: number
  op: string
  body: string
}

interface SentRecord {
  rule: string
  kind: string
  to: string[]
}

/** Alice signed in through the form, then on the settings at HASH. */
async function settingsOpen(hash: string): Promise<BuiltWindow> {
  const w = await aliceSettings(suite.browser, suite.pages, suite.vexmo, hash)
  suite.open.push(w)
  return w
}

const prefsStores = async (): Promise<PrefsRecord[]> =>
  (await suite.control.get<PrefsRecord[]>('settings/prefs', { user: 'alice' })).filter(
    (r) => r.op === 'prefsStore',
  )

describe('settings view', () => {
  it('"#notifications" marks both entries and shows the reminders, then the desktop panel', async () => {
    const w = await settingsOpen('#notifications')
    await w.page.waitForSelector('[data-panel-part="desktop-notifications"]')
    const shown = await w.page.evaluate(() => ({
      heading: document.querySelector('.settings-header h2')?.textContent?.trim(),
      active: [...document.querySelectorAll('.settings-tab.active')].map((b) =>
        b.textContent?.trim(),
      ),
      order: [...document.querySelectorAll('[data-pref], [data-panel-part]')].map(
        (e) => e.getAttribute('data-pref') ?? e.getAttribute('data-panel-part'),
      ),
    }))
    expect(shown.heading).toBe('Reminders')
    expect(shown.active).toEqual(['Reminders', 'Notifications'])
    expect(shown.order).toEqual(['EventReminderMinutes', 'desktop-notifications'])
  })

  it('"de" applies at once; the changed keys reach the server on save, in order', async () => {
    const w = await settingsOpen('#general')
    await w.page.waitForSelector('[data-pref="RealName"]')
    await w.page.fill('[data-pref="RealName"]', '')
    await w.page.selectOption('[data-pref="Language"]', 'de')
    await w.page.waitForFunction(
      () => document.querySelector('[data-tab="general"]')?.textContent?.trim() === 'Allgemein',
    )
    const before = (await prefsStores()).length
    await w.page.click('[data-action="save-prefs"]')
    const stored = await until(async () => (await prefsStores()).slice(before)[0], 'prefsStore')
    expect(stored.body).toBe('<RealName/><Language>de</Language>')
    await w.page.waitForSelector('[data-action="save-prefs"]', { state: 'detached' })
  })

  it('a vacation with notification: two mails from one sender get one reply and two forwards', async () => {
    const w = await settingsOpen('#vacation')
    await w.page.check('[data-vacation="enabled"]')
    await w.page.fill('#vacation-message', 'I am away until Monday.')
    await w.page.check('[data-vacation="notify"]')
    await w.page.fill('[data-vacation="notify-addresses"]', 'bob@example.test')
    await w.page.click('[data-action="save-vacation"]')
    await w.page.waitForSelector('.settings-panels [role="status"]')
    const mail = (subject: string) => ({
      from: 'Carol Chen <carol@example.test>',
      to: 'alice@example.test',
      subject,
      text: 'Are you there?',
    })
    await suite.control.post('settings/deliver', {
      user: 'alice',
      messages: [mail('First'), mail('Second')],
    })
    const sent = await suite.control.get<SentRecord[]>('settings/sent', { user: 'alice' })
    expect(sent.map((s) => [s.rule, s.kind, s.to])).toEqual([
      ['#Vacation', 'reply', ['carol@example.test']],
      ['#VacationNotify', 'forward', ['bob@example.test']],
      ['#VacationNotify', 'forward', ['bob@example.test']],
    ])
  })
})
