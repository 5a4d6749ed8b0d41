// Sign-in, second factor, recovery and presence of the built page in Chromium against the
// groupware test server; the native proxy commands are made from node (TLS verified).
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest'
import { openBrowser, waitLimitMs, type Browser } from '../support/chromium'
import { StaticServer } from '../support/staticServer'
import { BuiltWindow } from '../support/builtPage'
import type { Answer } from '../support/bridgeStandIn'
import { distDir } from '../support/paths'
import { Control, proxyAnswers, startVexmo, type LogEntry, type Vexmo } from './vexmoPeer'

let browser: Browser
let pages: StaticServer
let vexmo: Vexmo
let control: Control
const open: BuiltWindow[] = []

beforeAll(async () => {
  vexmo = startVexmo()
  control = new Control(vexmo.info.CONTROL_URL as string)
  pages = await StaticServer.start(distDir)
  browser = await openBrowser()
})

afterAll(async () => {
  await browser?.close()
  await pages?.close()
  vexmo?.stop()
})

afterEach(async () => {
  while (open.length > 0) await open.pop()?.close()
  await browser.context.clearCookies()
  await control.post('reset')
})

const info = (key: string): string => vexmo.info[key] as string

async function windowOnLogin(
  hash = '#/login',
  answers: Record<string, Answer> = {},
  waitForForm = true,
): Promise<BuiltWindow> {
  const w = await BuiltWindow.open(browser, pages, {
    answers: {
      ...answers,
      ...proxyAnswers(info('CA_FILE')),
      store_credential: { value: null },
      notify_center_push: { value: null },
      notify_center_dismiss: { value: null },
      tray_set_unread_count: { value: null },
    },
  })
  open.push(w)
  await w.goto(hash)
  if (waitForForm) await w.page.waitForSelector('.login-card')
  return w
}

async function signIn(w: BuiltWindow, server: string, user: string, password: string) {
  await w.page.fill('input[name=server]', server)
  await w.page.fill('input[name=username]', user)
  await w.page.fill('input[name=password]', password)
  await w.page.click('button[type=submit]')
}

async function landed(w: BuiltWindow): Promise<void> {
  try {
    await w.page.waitForFunction(() => !location.hash.startsWith('#/login'))
  } catch (err) {
    throw new Error(`still on the sign-in route; page console:\n${w.console.lines.join('\n')}`, {
      cause: err,
    })
  }
}

async function until<T>(probe: () => Promise<T | undefined | false>, what: string): Promise<T> {
  const deadline = Date.now() + waitLimitMs
  for (;;) {
    const value = await probe()
    if (value) return value
    if (Date.now() > deadline) throw new Error(`${what} did not happen`)
    await new Promise((r) => setTimeout(r, 100))
  }
}

interface SessionSummary {
  id: string
  user: string
  ended: boolean
  polling: boolean
  options: Record<string, string>
  hub: { registered: boolean }
}

const liveSessions = async (user: string) =>
  (await control.get<SessionSummary[]>('sessions')).filter((s) => s.user === user && !s.ended)

const opsOf = (log: LogEntry[], op: string) => log.filter((e) => e.ops.includes(op))

describe('sign-in', () => {
  it('alice: the sign-in keys in order, session options, hub, a parked poll, then "/"', async () => {
    const w = await windowOnLogin()
    await signIn(w, info('HTTP_URL'), 'alice', 'alice-secret')
    await landed(w)
    expect((await w.route()).path).toBe('/')
    const session = await until(async () => {
      const [s] = await liveSessions('alice')
      return s?.polling && s.hub.registered ? s : undefined
    }, 'a parked poll and a hub registration')
    expect(session.options).toMatchObject({ reportMailboxChanges: 'yes' })
    const log = await control.log()
    const login = log.find((e) => e.path === '/VEXMOLogin/')
    expect(login?.query.map(([k]) => k)).toEqual([
      'errorAsXML',
      'userName',
      'password',
      'version',
      'x2auth',
      'canUpdatePwd',
      'clientName',
    ])
    expect(login?.origin).toBe(new URL(pages.url('/')).origin)
    expect(log.some((e) => e.path === '/sys/zelvogw.wzqk/notify/register')).toBe(true)
    const poll = log.find((e) => e.method === 'GET' && e.path === `/Session/${session.id}/`)
    expect(poll?.userAgent).toBe('ZelvoDesktop/2.0')
    expect(Object.fromEntries(poll?.query ?? [])).toMatchObject({ ackSeq: '0', maxWait: '20' })
    expect(w.console.lines.join('\n')).not.toContain('alice-secret')
  })

  it('tina: a wrong code shows the server text; two quick verifies send one completion', async () => {
    const w = await windowOnLogin()
    await signIn(w, info('HTTP_URL'), 'tina', 'tina-secret')
    await w.page.click('.second-factor button.btn-primary')
    await w.page.waitForSelector('input[name=code]')
    await w.page.fill('input[name=code]', '000000')
    await w.page.click('.second-factor-form button[type=submit]')
    await w.page.waitForSelector('text=The verification code does not match')
    expect(w.standIn.callsOf('store_credential')).toEqual([])
    const { code } = await control.get<{ code: string }>('totp', { user: 'tina' })
    await w.page.fill('input[name=code]', code)
    await w.page.press('input[name=code]', 'Enter')
    await w.page
      .evaluate(() => {
        const form = document.querySelector<HTMLFormElement>('.second-factor-form')
        form?.requestSubmit()
      })
      .catch(() => undefined)
    await landed(w)
    expect(opsOf(await control.log(), 'x2AuthComplete')).toHaveLength(2)
    await w.standIn.waitForCall('store_credential')
    const completions = opsOf(await control.log(), 'x2AuthComplete')
    expect(completions.filter((e) => e.body.includes(code))).toHaveLength(1)
  })

  it('nora: the set-up screen shows the server QR code; activation signs in', async () => {
    const w = await windowOnLogin()
    await signIn(w, info('HTTP_URL'), 'nora', 'nora-secret')
    await w.page.click('.second-factor button.btn-primary')
    const qr = await w.page.waitForSelector('img.second-factor-qr')
    expect(await qr.getAttribute('src')).toMatch(/^data:image\/png;base64,iVBOR/)
    const { code } = await control.get<{ code: string }>('totp', { user: 'nora', pending: '1' })
    await w.page.fill('input[name=code]', code)
    await w.page.click('.second-factor-form button[type=submit]')
    await landed(w)
    const users = await control.get<{ name: string; totp: boolean }[]>('users')
    expect(users.find((u) => u.name === 'nora')?.totp).toBe(true)
  })

  it('mode "persistent" with a password in the keyring signs in by itself', async () => {
    const first = await windowOnLogin()
    await first.page.evaluate((server) => {
      localStorage.setItem('zelvo-pw-mode', 'persistent')
      localStorage.setItem(
        'zelvo-desktop-credentials',
        JSON.stringify({ server, username: 'alice' }),
      )
    }, info('HTTP_URL'))
    await first.close()
    open.splice(open.indexOf(first), 1)
    const w = await windowOnLogin('#/login', { get_credential: { value: 'alice-secret' } }, false)
    await landed(w)
    expect((await liveSessions('alice')).length).toBe(1)
  })

  it('a hash ?server= of another server fills no password; of the stored server it does', async () => {
    const w = await windowOnLogin()
    await signIn(w, info('HTTP_URL'), 'alice', 'alice-secret')
    await landed(w)
    const keyring = { get_credential: { value: 'alice-secret' } }
    const other = await windowOnLogin(
      `#/login?server=${encodeURIComponent('https://elsewhere.example')}&user=alice`,
      keyring,
    )
    expect(await other.page.inputValue('input[name=username]')).toBe('alice')
    expect(await other.page.inputValue('input[name=password]')).toBe('')
    const same = await windowOnLogin(
      `#/login?server=${encodeURIComponent(info('HTTP_URL'))}&user=alice`,
      keyring,
    )
    expect(await same.page.inputValue('input[name=username]')).toBe('alice')
    expect(await same.page.inputValue('input[name=password]')).toBe('alice-secret')
  })
})

describe('staying connected', () => {
  it.each([
    { name: 'expiry', act: () => control.post('expire', { user: 'alice', status: 550 }) },
    { name: '<bye/>', act: () => control.post('bye', { user: 'alice' }) },
  ])('$name: a new sign-in with a new urlID; the page stays signed in', async ({ act }) => {
    const w = await windowOnLogin()
    await signIn(w, info('HTTP_URL'), 'alice', 'alice-secret')
    await landed(w)
    const [first] = await until(async () => {
      const live = await liveSessions('alice')
      return live[0]?.polling ? live : undefined
    }, 'a parked poll')
    await act()
    const second = await until(async () => {
      const live = await liveSessions('alice')
      return live.find((s) => s.id !== first?.id && s.polling)
    }, 'a new session')
    expect(second.options).toMatchObject({ reportMailboxChanges: 'yes' })
    expect((await w.route()).path).toBe('/')
    expect(await w.page.evaluate(() => localStorage.getItem('zelvo-resume-urlid'))).toBe(second.id)
    expect(w.console.lines.join('\n')).not.toContain(second.id)
  })

  it('a failed recovery shows a lost notice and the banner; the next success restores both', async () => {
    const w = await windowOnLogin()
    await signIn(w, info('HTTP_URL'), 'alice', 'alice-secret')
    await landed(w)
    await until(async () => (await liveSessions('alice'))[0]?.polling, 'a parked poll')
    // The banner may already be gone again when the notice is seen: record every text it shows.
    await w.page.evaluate(`
      window.__bannerTexts = [];
      new MutationObserver(() => {
        const banner = document.querySelector('.session-banner');
        if (banner) window.__bannerTexts.push(banner.textContent.trim());
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    `)
    await control.post('fail', { path: '/VEXMOLogin/', status: 503 })
    await control.post('expire', { user: 'alice' })
    const lost = await w.standIn.waitForCall(
      'notify_center_push',
      (c) => (c.args.item as { id: string }).id === 'connection::zqk::lost',
    )
    expect(lost.args.item).toMatchObject({
      kind: 'system',
      persistent: true,
      title: 'ZQK disconnected',
    })
    await w.page.waitForFunction(() =>
      (window as unknown as { __bannerTexts: string[] }).__bannerTexts.includes(
        'Reconnecting to the server…',
      ),
    )
    const back = await w.standIn.waitForCall(
      'notify_center_push',
      (c) => (c.args.item as { id: string }).id === 'connection::zqk::reconnected',
      40_000,
    )
    expect(back.args.item).toMatchObject({ auto_dismiss_ms: 6000, persistent: false })
    await w.page.waitForSelector('.session-banner', { state: 'detached' })
    expect((await w.route()).path).toBe('/')
  })

  it('CORS off: later requests go through the proxy; a new sign-in starts direct again', async () => {
    const w = await windowOnLogin()
    await signIn(w, info('HTTP_URL'), 'alice', 'alice-secret')
    await landed(w)
    await until(async () => (await liveSessions('alice'))[0]?.polling, 'a parked poll')
    await control.post('cors', { enabled: false })
    const before = w.standIn.callsOf('proxy_fetch_status').filter((c) => c.args.method === 'POST')
    expect(before).toEqual([])
    await control.post('inject', { user: 'alice', element: '<prefsModified/>' })
    await w.standIn.waitForCall(
      'proxy_fetch_status',
      (c) => c.args.method === 'POST' && String(c.args.body).includes('<prefsRead'),
    )
    await control.post('cors', { enabled: true })
    const again = await windowOnLogin()
    const mark = (await control.log()).length
    await signIn(again, info('HTTP_URL'), 'bob', 'bob-secret')
    await landed(again)
    const log = (await control.log()).slice(mark)
    const login = log.find((e) => e.path === '/VEXMOLogin/')
    const options = log.find((e) => e.ops.includes('setSessionOption'))
    expect(login?.userAgent).not.toBe('ZelvoDesktop/2.0')
    expect(options?.userAgent).not.toBe('ZelvoDesktop/2.0')
  })

  it('HTTPS with the test CA: the refused direct path falls back to the verifying proxy', async () => {
    const w = await windowOnLogin()
    await signIn(w, info('HTTPS_URL'), 'alice', 'alice-secret')
    await landed(w)
    const login = w.standIn
      .callsOf('proxy_fetch')
      .find((c) => String(c.args.url).includes('/VEXMOLogin/'))
    expect(login).toBeDefined()
  })

  it('the wrong-host certificate fails on both paths with the password masked', async () => {
    const w = await windowOnLogin()
    await signIn(w, info('WRONG_HOST_URL'), 'alice', 'alice-secret')
    const error = await w.page.waitForSelector('.login-error')
    const text = (await error.textContent()) ?? ''
    expect(text).toContain('error sending request for url (')
    expect(text).not.toContain('alice-secret')
    expect(text).toContain('password=***')
    expect((await control.log()).filter((e) => e.path === '/VEXMOLogin/')).toEqual([])
  })

  it('a presence change in a second session is shown without presenceSet', async () => {
    const w = await windowOnLogin()
    await signIn(w, info('HTTP_URL'), 'alice', 'alice-secret')
    await landed(w)
    const [page] = await until(async () => {
      const live = await liveSessions('alice')
      return live[0]?.polling ? live : undefined
    }, 'a parked poll')
    const presence = () =>
      w.page.evaluate(() => {
        type PiniaState = { presence?: { currentPresence?: string } }
        type MountedApp = {
          config: { globalProperties: { $pinia: { state: { value: PiniaState } } } }
        }
        const app = (document.querySelector('#app') as unknown as { __vue_app__?: MountedApp })
          ?.__vue_app__
        return app?.config.globalProperties.$pinia.state.value.presence?.currentPresence as string
      })
    await until(async () => (await presence()) === 'online', 'the announced presence')
    const base = info('HTTP_URL')
    const answer = await (
      await fetch(`${base}/VEXMOLogin/?userName=alice&password=alice-secret`)
    ).text()
    const other = /urlID="([^"]+)"/.exec(answer)?.[1]
    await fetch(`${base}/Session/${other}/sync`, {
      method: 'POST',
      body:
        '<VEXMO><prefsStore id="r1"><ZelvoPresence>busy</ZelvoPresence>' +
        '<presence><subKey key="presence">busy</subKey></presence></prefsStore></VEXMO>',
    })
    await until(async () => (await presence()) === 'busy', 'the presence of the other session')
    const sent = (await control.log()).filter(
      (e) => e.session === page?.id && e.ops.includes('presenceSet'),
    )
    expect(sent).toHaveLength(1)
  })
})

describe('secrets', () => {
  it('trace on, second factor, recovery and sign-out: the console capture holds no secret', async () => {
    const w = await windowOnLogin()
    await w.page.evaluate(() => localStorage.setItem('zelvo-debug-vexmo', '1'))
    await w.page.reload()
    await w.page.waitForSelector('.login-card')
    await signIn(w, info('HTTP_URL'), 'tina', 'tina-secret')
    await w.page.click('.second-factor button.btn-primary')
    await w.page.waitForSelector('input[name=code]')
    const { code } = await control.get<{ code: string }>('totp', { user: 'tina' })
    await w.page.fill('input[name=code]', code)
    await w.page.click('.second-factor-form button[type=submit]')
    await landed(w)
    const [first] = await until(async () => {
      const live = await liveSessions('tina')
      return live[0]?.polling ? live : undefined
    }, 'a parked poll')
    // A dropped poll (network error, then recovered) and a refused request (the same session
    // resumed by the recovery test).
    await control.post('fail', { path: `/Session/${first?.id}/`, method: 'GET', drop: true })
    await control.post('fail', { op: 'prefsRead', status: 404 })
    await control.post('inject', { user: 'tina', element: '<prefsModified/>' })
    await w.standIn.waitForCall('proxy_fetch_status', (c) =>
      String(c.args.body).includes('id="recover"'),
    )
    await until(async () => (await liveSessions('tina'))[0]?.polling, 'the poll again')
    await w.page.click('[data-test=sign-out]')
    await w.page.waitForSelector('.login-card')
    const captured = w.standIn
      .callsOf('console_log_append')
      .map((c) => String(c.args.line))
      .join('\n')
    expect(captured).toContain('[zelvo-debug]')
    const raw = w.console.lines.join('\n')
    for (const secret of ['tina-secret', info('TOTP_SECRET'), code, first?.id]) {
      expect(captured).not.toContain(secret)
      expect(raw).not.toContain(secret)
    }
  })
})
