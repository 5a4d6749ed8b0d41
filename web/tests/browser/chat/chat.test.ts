// The chat in Chromium against the groupware test server: the roster, messages both ways with
// their marks, the toasts, typing signs, roster changes, the re-binding after an expired session
// and paging back through a long log. With ZELVO_SCREENSHOTS set the screens are written there.
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { mailSession, until, type MailPage } from '../support/mailSession'

const shots = process.env.ZELVO_SCREENSHOTS
const session = mailSession({ driver: '/tests/browser/chat/chatDriver.ts' })
const BOB = 'bob@example.test'

async function chat(user = 'alice', path = '/chat'): Promise<MailPage> {
  const p = await session.signedIn({ user, viewport: { width: 1100, height: 700 } })
  await p.call('mountChat', path)
  return p
}

async function shot(page: Page, name: string): Promise<void> {
  if (shots) await page.screenshot({ path: join(shots, `${name}.png`) })
}

const texts = (page: Page, selector: string) =>
  page.$$eval(selector, (els) => els.map((e) => (e.textContent ?? '').trim()))

const im = (body: Record<string, unknown>) => session.control.post('chat/im', body)

/** The log's chat requests of a user since `from`: operation and body. */
async function chatOps(user: string, from: number, names: string[]) {
  const log = (await session.control.log()).filter((e) => e.seq > from && e.user === user)
  return log.flatMap((e) =>
    e.ops.filter((op) => names.includes(op)).map((op) => ({ op, body: e.body })),
  )
}

/** Waits until the message with `text` lies inside the message list's box. */
const inSight = (page: Page, text: string) =>
  page.waitForFunction((text) => {
    const list = document.querySelector('.chat-messages')?.getBoundingClientRect()
    const row = [...document.querySelectorAll('.chat-text')]
      .find((e) => e.textContent === text)
      ?.getBoundingClientRect()
    return !!list && !!row && row.top >= list.top && row.bottom <= list.bottom
  }, text)

const lastSeq = async () => (await session.control.log()).at(-1)?.seq ?? 0

describe('the roster', () => {
  it('shows online and offline contacts with their counts', async () => {
    const { page } = await chat()
    await page.waitForSelector('[data-test=offline-list] [data-peer]')
    expect(await texts(page, '[data-test=online-heading], [data-test=offline-heading]')).toEqual([
      'Online (2)',
      'Offline (1)',
    ])
    expect(await texts(page, '[data-test=online-list] .chat-contact-sub')).toEqual([
      'Back at three',
      'tina@example.test',
    ])
    await shot(page, 'chat-roster')
  })
})

describe('messages', () => {
  it('counts and toasts a message for another chat, once for a duplicate within a minute', async () => {
    const p = await chat('alice', '/elsewhere')
    await im({ from: 'bob', to: 'alice', text: 'Are you <there>?', duplicate: true })
    await p.page.waitForSelector('[data-test=chat-toast]')
    await im({ from: 'bob', to: 'alice', text: 'second' })
    await until(async () => (await p.page.$$('[data-test=chat-toast]')).length === 2, 'two toasts')
    expect(await texts(p.page, '[data-test=chat-toast] .chat-toast-body')).toEqual([
      'Are you <there>?',
      'second',
    ])
    expect(await p.call('chatState', BOB)).toMatchObject({ count: 2, unread: 2 })
  })

  it('shows received text as text in the active chat, without a toast; muted chats get none', async () => {
    const p = await chat()
    const { page } = p
    await page.click(`[data-peer="${BOB}"]`)
    await im({ from: 'bob', to: 'alice', text: '<b>bold</b> & plain' })
    await page.waitForFunction(() =>
      [...document.querySelectorAll('[data-test=message] .chat-text')].some(
        (e) => e.textContent === '<b>bold</b> & plain',
      ),
    )
    expect(await page.$$('[data-test=message] .chat-text b')).toHaveLength(0)
    await p.call('toggleMute', 'tina@example.test')
    await im({ from: 'tina', to: 'alice', text: 'muted hello' })
    await until(
      async () =>
        (await p.call<{ unread: number } | null>('chatState', 'tina@example.test'))?.unread === 1,
      'an unread count',
    )
    expect(await page.$$('[data-test=chat-toast]')).toHaveLength(0)
    await page.waitForSelector('[data-peer="tina@example.test"] [data-test=unread]')
  })

  it('shows typing and clears it; sends with "sending..." then the check, the body escaped', async () => {
    const { page } = await chat()
    await page.click(`[data-peer="${BOB}"]`)
    await im({ from: 'bob', to: 'alice', state: 'composing' })
    await page.waitForFunction(
      () => document.querySelector('[data-test=chat-sub]')?.textContent?.trim() === 'typing...',
    )
    await im({ from: 'bob', to: 'alice', state: 'paused' })
    await page.waitForFunction(
      () =>
        document.querySelector('[data-test=chat-sub]')?.textContent?.trim() === 'bob@example.test',
    )
    await page.evaluate(`
      window.__sawSending = false;
      new MutationObserver(() => {
        if (document.querySelector('[data-test=sending]')) window.__sawSending = true;
      }).observe(document.body, { subtree: true, childList: true });
    `)
    const from = await lastSeq()
    await page.fill('[data-test=chat-input]', 'x < y & "z"')
    await page.press('[data-test=chat-input]', 'Enter')
    await page.waitForFunction(() =>
      [...document.querySelectorAll('.is-out [data-test=message]')].some(
        (e) =>
          e.querySelector('.chat-text')?.textContent === 'x < y & "z"' &&
          e.querySelector('[data-test=delivered]'),
      ),
    )
    expect(await page.evaluate('window.__sawSending')).toBe(true)
    const sent = (await chatOps('alice', from, ['sendIM'])).map((s) => s.body)
    expect(sent.some((b) => b.includes('<body>x &lt; y &amp; &quot;z&quot;</body>'))).toBe(true)
    expect(
      sent.some((b) => b.includes('<composing xmlns="http://jabber.org/protocol/chatstates"/>')),
    ).toBe(true)
  })

  it('carries messages both ways between two pages of two users', async () => {
    const alice = await chat('alice')
    const bob = await chat('bob')
    await alice.page.click(`[data-peer="${BOB}"]`)
    await bob.page.click('[data-peer="alice@example.test"]')
    await alice.page.fill('[data-test=chat-input]', 'hello bob')
    await alice.page.press('[data-test=chat-input]', 'Enter')
    await bob.page.waitForFunction(() =>
      [...document.querySelectorAll('.chat-text')].some((e) => e.textContent === 'hello bob'),
    )
    await bob.page.fill('[data-test=chat-input]', 'hello alice')
    await bob.page.press('[data-test=chat-input]', 'Enter')
    await alice.page.waitForFunction(() =>
      [...document.querySelectorAll('.is-in .chat-text')].some(
        (e) => e.textContent === 'hello alice',
      ),
    )
  })
})

describe('roster changes', () => {
  it('adds, accepts and rejects with the right roster requests', async () => {
    const { page } = await chat()
    await page.waitForSelector('[data-test=offline-list] [data-peer]')
    for (const from of ['frank@partner.example', 'dave@partner.example'])
      await session.control.post('chat/subscribe', { from, to: 'alice' })
    const dialog = '[data-test=subscription-request]'
    await page.waitForSelector(`${dialog} [data-test=more-requests]`)
    expect(await texts(page, `${dialog} [data-test=more-requests]`)).toEqual([
      '1 more request pending',
    ])
    const from = await lastSeq()
    await page.click(`${dialog} .dialog-footer .btn-primary`)
    await page.waitForFunction(
      () =>
        document.querySelector('[data-test=subscription-request] .subscription-address')
          ?.textContent === 'dave@partner.example',
    )
    await page.click(`${dialog} .dialog-footer .btn:not(.btn-primary)`)
    await page.waitForSelector(dialog, { state: 'detached' })
    await page.click('[data-test=add-contact]')
    await page.fill('.dialog input.input >> nth=0', 'carol@partner.example')
    await page.press('.dialog input.input >> nth=0', 'Enter')
    await page.fill('.dialog input.input >> nth=0', 'Carol C')
    await page.click('.dialog button[type=submit]')
    const sent = await until(async () => {
      const ops = await chatOps('alice', from, ['rosterSet'])
      return ops.length >= 3 ? ops : undefined
    }, 'three roster changes')
    const bodies = sent.map((s) => s.body)
    expect(bodies[0]).toMatch(/peer="frank@partner.example" subscription="subBoth"/)
    expect(bodies[1]).toMatch(/peer="dave@partner.example" subscription="unsubscribed"/)
    expect(bodies[2]).toMatch(/peer="carol@partner.example" subscription="subBoth" name="Carol C"/)
  })
})

describe('recovery', () => {
  it('after an expired session unbinds, binds and announces the presence in that order', async () => {
    const { page } = await chat()
    await page.waitForSelector('[data-test=online-list] [data-peer]')
    await until(async () => (await chatOps('alice', 0, ['presenceSet'])).length > 0, 'own presence')
    const from = await lastSeq()
    await session.control.post('expire', { user: 'alice' })
    const ops = await until(
      async () => {
        const seen = (
          await chatOps('alice', from, ['signalUnbind', 'signalBind', 'presenceSet'])
        ).map((o) => o.op)
        return seen.includes('presenceSet') && seen.includes('signalUnbind') ? seen : undefined
      },
      'the re-binding',
      60_000,
    )
    const unbind = ops.indexOf('signalUnbind')
    expect(ops.indexOf('signalBind', unbind)).toBeGreaterThan(unbind)
    expect(ops.indexOf('presenceSet', ops.indexOf('signalBind', unbind))).toBeGreaterThan(unbind)
  })
})

describe('history', () => {
  it('opens at the newest line and pages the long log back to its start', async () => {
    const p = await chat()
    await p.page.click(`[data-peer="${BOB}"]`)
    await p.page.waitForFunction(() =>
      [...document.querySelectorAll('.chat-text')].some((e) => e.textContent === '10000: ok'),
    )
    // the newest line is in sight once the rows are measured, not only drawn somewhere below
    await inSight(p.page, '10000: ok')
    let state = await p.call<{ count: number; historyLoaded: boolean; first: string }>(
      'chatState',
      BOB,
    )
    // scrolled to its top, the list reads the next older chunk and keeps the line read in sight
    await p.page.$eval('.chat-messages', (el) => el.scrollTo({ top: 0 }))
    const read = state
    state = await until(async () => {
      const now = await p.call<typeof state>('chatState', BOB)
      return now.count > read.count && now
    }, 'an older chunk')
    await inSight(p.page, read.first)
    while (!state.historyLoaded) state = await p.call('loadOlder', BOB)
    expect(state.count).toBe(10000)
  })
})
