// The notification window's page in Chromium with the host stood in for: the notices it keeps, the
// size and visibility it asks of the host, and what a click on a notice sends.
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { openBrowser, type Browser } from '../support/chromium'
import { StaticServer } from '../support/staticServer'
import { BuiltWindow } from '../support/builtPage'
import type { Answer } from '../support/bridgeStandIn'
import { distDir } from '../support/paths'

let browser: Browser
let server: StaticServer
let blank: string

beforeAll(async () => {
  server = await StaticServer.start(distDir)
  blank = server.addBlankPage()
  browser = await openBrowser()
})

afterAll(async () => {
  await browser?.close()
  await server?.close()
})

const MIN = 60_000
// The page loads on a fake clock from T0 on; the tests run with it stopped at NOW, a whole minute.
const T0 = Date.UTC(2026, 0, 5, 12, 0, 0)
const NOW = T0 + MIN

const windowAnswers: Record<string, Answer> = Object.fromEntries(
  [
    'notify_center_resize',
    'notify_center_hide',
    'notify_center_dismiss',
    'notify_center_clear',
    'notify_center_activate',
    'window_show_and_focus',
    'open_url',
  ].map((cmd) => [cmd, { value: null }]),
)

interface OpenOptions {
  // Local storage of the page's origin before it loads.
  stored?: Record<string, string>
  answers?: Record<string, Answer>
}

// The notification window listening to its three events, its clock stopped at NOW.
async function openWindow(options: OpenOptions = {}): Promise<BuiltWindow> {
  const w = await BuiltWindow.open(browser, server, {
    window: 'notify_center',
    answers: { ...windowAnswers, ...options.answers },
  })
  await w.page.setViewportSize({ width: 380, height: 640 })
  await w.page.clock.install({ time: T0 })
  await w.page.goto(server.url(blank))
  await w.page.evaluate((stored) => {
    localStorage.clear()
    for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v)
  }, options.stored ?? {})
  await w.goto()
  await w.standIn.waitForListener('notify_center_push')
  await w.standIn.waitForListener('notify_center_dismiss')
  await w.standIn.waitForListener('notify_center_clear')
  await w.page.clock.pauseAt(NOW)
  return w
}

let nextId = 1
const notice = (over: Record<string, unknown> = {}) => ({
  id: `n${nextId++}`,
  kind: 'mail',
  title: 'Ann Example',
  body: 'Quarterly numbers',
  meta: 'ZQK · INBOX',
  persistent: true,
  actions: [],
  ...over,
})

const push = (w: BuiltWindow, item: Record<string, unknown>) =>
  w.standIn.emit('notify_center_push', item)
const titles = (w: BuiltWindow) => w.page.locator('.notify-title').allInnerTexts()
const sent = (w: BuiltWindow, cmd: string) => w.standIn.callsOf(cmd).map((c) => c.args)

describe('notices', () => {
  it('a push with a shown id replaces it at the top and restarts its auto-dismiss', async () => {
    const w = await openWindow()
    await push(w, notice({ id: 'r', title: 'first', persistent: false, auto_dismiss_ms: 5000 }))
    await push(w, notice({ id: 'other', title: 'other' }))
    await w.page.clock.runFor(4000)
    await push(w, notice({ id: 'r', title: 'second', persistent: false, auto_dismiss_ms: 5000 }))
    expect(await titles(w)).toEqual(['second', 'other'])
    await w.page.clock.runFor(4000)
    expect(await titles(w)).toEqual(['second', 'other'])
    await w.page.clock.runFor(1100)
    expect(await titles(w)).toEqual(['other'])
    expect(sent(w, 'notify_center_dismiss')).toEqual([{ id: 'r' }])
    await w.close()
  })

  it('5 s auto-dismiss waits while the pointer rests on the notice, then a full 5 s', async () => {
    const w = await openWindow()
    await push(w, notice({ id: 'f', persistent: false, auto_dismiss_ms: 5000 }))
    await w.page.clock.runFor(3000)
    await w.page.hover('.notify-item')
    await w.page.clock.runFor(30_000)
    expect(await titles(w)).toHaveLength(1)
    await w.page.mouse.move(190, 630)
    await w.page.clock.runFor(4900)
    expect(await titles(w)).toHaveLength(1)
    await w.page.clock.runFor(200)
    expect(await titles(w)).toHaveLength(0)
    await w.close()
  })

  it('30 tall notices never ask for more than 560 pixels', async () => {
    const w = await openWindow()
    const long = 'A long body that wraps over more than one line in the narrow window. '.repeat(3)
    for (let i = 0; i < 30; i++)
      await push(w, notice({ body: long, actions: ['accept', 'decline'] }))
    await w.page.clock.runFor(100)
    const heights = sent(w, 'notify_center_resize').map((a) => a.height as number)
    expect(Math.max(...heights)).toBe(560)
    expect(heights.every((h, i) => i === 0 || h !== heights[i - 1])).toBe(true)
    await w.close()
  })

  it.each([
    { offset: -90 * MIN, text: 'Started 2h ago' },
    { offset: 30_000, text: 'Starts in 1 min' },
    { offset: 20_000, text: 'Starting now' },
  ])('a start $offset ms away reads "$text"', async ({ offset, text }) => {
    const w = await openWindow()
    await push(w, notice({ kind: 'calendar', meta: 'Starts soon', starts_at: NOW + offset }))
    expect(await w.page.locator('.notify-meta').innerText()).toBe(text)
    await w.close()
  })

  it('names and subjects show as text, never as markup', async () => {
    const w = await openWindow()
    const markup = '<img src=x onerror="window.__ran=1"><b>bold</b>'
    await push(w, notice({ title: markup, body: markup, meta: markup }))
    expect(await titles(w)).toEqual([markup])
    expect(await w.page.locator('.notify-panel img, .notify-panel b').count()).toBe(0)
    await w.close()
  })
})

describe('dismissal, clearing and hiding', () => {
  it('each dismissal is sent once; the last one hides the window', async () => {
    const w = await openWindow()
    await push(w, notice({ id: 'a' }))
    await push(w, notice({ id: 'b' }))
    await w.page.locator('.notify-item').first().locator('.notify-dismiss').click()
    // The host echoes the dismissal to every window, this one included.
    await w.standIn.emit('notify_center_dismiss', 'b')
    await w.standIn.emit('notify_center_dismiss', 'a')
    await w.standIn.emit('notify_center_dismiss', 'a')
    expect(sent(w, 'notify_center_dismiss')).toEqual([{ id: 'b' }, { id: 'a' }])
    expect(await titles(w)).toEqual([])
    // The empty start and the last dismissal.
    const hides = () => w.standIn.callsOf('notify_center_hide').length
    await w.standIn.waitForCall('notify_center_hide', () => hides() === 2)
    await w.page.clock.runFor(1000)
    expect(hides()).toBe(2)
    await w.close()
  })

  it('"Clear" empties the list, tells every window and hides; a clear from elsewhere hides', async () => {
    const w = await openWindow()
    await push(w, notice())
    await push(w, notice())
    const before = w.standIn.callsOf('notify_center_hide').length
    await w.page.getByTitle('Clear all').click()
    expect(await titles(w)).toEqual([])
    expect(w.standIn.callsOf('notify_center_clear')).toHaveLength(1)
    expect(w.standIn.callsOf('notify_center_hide')).toHaveLength(before + 1)
    await push(w, notice())
    await w.standIn.emit('notify_center_clear', null)
    expect(await titles(w)).toEqual([])
    expect(w.standIn.callsOf('notify_center_clear')).toHaveLength(1)
    expect(w.standIn.callsOf('notify_center_hide')).toHaveLength(before + 2)
    await w.close()
  })

  it('a push handed over right after the page listens shows, and no hide is sent', async () => {
    let release: () => void = () => undefined
    const handedOver = new Promise<void>((done) => (release = done))
    const w = await BuiltWindow.open(browser, server, {
      window: 'notify_center',
      answers: {
        ...windowAnswers,
        // The first size request is answered only after the host handed the push over.
        notify_center_resize: async () => {
          await handedOver
          return null
        },
      },
    })
    await w.goto()
    await w.standIn.waitForListener('notify_center_clear')
    await push(w, notice({ title: 'while loading' }))
    release()
    await w.page.waitForSelector('.notify-item')
    await w.standIn.waitForCall('notify_center_resize')
    await w.page.waitForFunction(() => document.querySelectorAll('.notify-item').length === 1)
    await new Promise((done) => setTimeout(done, 300))
    expect(await titles(w)).toEqual(['while loading'])
    expect(w.standIn.callsOf('notify_center_hide')).toEqual([])
    const listens = w.standIn.callsOf('plugin:event|listen').map((c) => c.args.event)
    const order = w.standIn.calls.map((c) => c.cmd)
    expect(listens).toEqual(['notify_center_push', 'notify_center_dismiss', 'notify_center_clear'])
    expect(order.indexOf('notify_center_resize')).toBeGreaterThan(
      order.lastIndexOf('plugin:event|listen'),
    )
    await w.close()
  })
})

describe('activation and actions', () => {
  it('a click opens the route in the main window and dismisses the notice', async () => {
    const w = await openWindow()
    await push(w, notice({ id: 'm', route: '/?folder=INBOX&uid=7' }))
    await push(w, notice({ id: 's', route: null }))
    await w.page.locator('.notify-item').nth(1).click()
    await w.page.locator('.notify-item').first().click()
    expect(sent(w, 'notify_center_activate')).toEqual([{ route: '/?folder=INBOX&uid=7' }])
    expect(w.standIn.callsOf('window_show_and_focus')).toHaveLength(1)
    expect(sent(w, 'notify_center_dismiss')).toEqual([{ id: 'm' }, { id: 's' }])
    await w.close()
  })

  it('"Join" opens the join link and dismisses the reminder, without activating it', async () => {
    const w = await openWindow()
    await push(
      w,
      notice({
        id: 'cal::e1::1',
        kind: 'calendar',
        actions: ['join'],
        join_url: 'https://meet.example.org/abc',
        route: '/calendar',
        starts_at: NOW + 5 * MIN,
      }),
    )
    await w.page.getByRole('button', { name: 'Join', exact: true }).click()
    expect(sent(w, 'open_url')).toEqual([{ url: 'https://meet.example.org/abc' }])
    expect(sent(w, 'notify_center_activate')).toEqual([])
    expect(sent(w, 'notify_center_dismiss')).toEqual([{ id: 'cal::e1::1' }])
    await w.close()
  })
})

describe('mute', () => {
  it.each([
    { left: 90 * MIN, shown: 'Muted · 2h' },
    { left: 59 * MIN, shown: 'Muted · 59m' },
  ])('with $left ms of mute left the header reads "$shown"', async ({ left, shown }) => {
    const w = await openWindow({
      stored: { 'zelvo-notify-prefs': JSON.stringify({ mutedUntil: NOW + left, sound: false }) },
    })
    expect(await w.page.locator('.notify-header-title').innerText()).toBe(shown.toUpperCase())
    await w.close()
  })

  it('muting for 30 minutes and unmuting keep every other preference', async () => {
    const w = await openWindow({
      stored: { 'zelvo-notify-prefs': JSON.stringify({ sound: false, quietFrom: '22:00' }) },
    })
    const stored = () =>
      w.page.evaluate(() => JSON.parse(localStorage.getItem('zelvo-notify-prefs') ?? '{}'))
    await w.page.getByTitle('Mute notifications').click()
    await w.page.getByRole('button', { name: '30m' }).click()
    expect(await stored()).toMatchObject({
      sound: false,
      quietFrom: '22:00',
      mutedUntil: NOW + 30 * MIN,
    })
    await w.page.getByTitle('Muted — click to unmute or change').click()
    await w.page.getByRole('button', { name: 'Unmute now' }).click()
    expect(await stored()).toMatchObject({ sound: false, quietFrom: '22:00', mutedUntil: 0 })
    await w.page.getByLabel('💬 Chat messages').check()
    expect(await stored()).toMatchObject({
      muteAllowImportant: true,
      muteAllowChat: true,
      muteAllowCalendar: true,
    })
    await w.close()
  })
})
