// The settings tests' page: the built page signed in through its form, and one-time codes made
// in node from a base32 secret the page shows.
import { execFileSync } from 'node:child_process'
import { createHmac } from 'node:crypto'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, afterEach, beforeAll } from 'vitest'
import { openBrowser, waitLimitMs, type Browser } from '../support/chromium'
import { BuiltWindow } from '../support/builtPage'
import type { Answer } from '../support/bridgeStandIn'
import { distDir } from '../support/paths'
import { StaticServer } from '../support/staticServer'
import { Control, proxyAnswers, startVexmo, type Vexmo } from '../protocol/vexmoPeer'

export async function until<T>(
  probe: () => Promise<T | undefined | false>,
  what: string,
): Promise<T> {
  const deadline = Date.now() + waitLimitMs
  for (;;) {
    const value = await probe()
    if (value) return value
    if (Date.now() > deadline) throw new Error(`${what} did not happen`)
    await new Promise((r) => setTimeout(r, 100))
  }
}

/** A main window on the sign-in form, with the stand-in answering what the settings call. */
export async function signInWindow(
  browser: Browser,
  pages: StaticServer,
  vexmo: Vexmo,
  answers: Record<string, Answer> = {},
): Promise<BuiltWindow> {
  const w = await BuiltWindow.open(browser, pages, {
    answers: {
      ...proxyAnswers(vexmo.info.CA_FILE as string),
      store_credential: { value: null },
      notify_center_push: { value: null },
      notify_center_dismiss: { value: null },
      tray_set_unread_count: { value: null },
      imap_list_accounts: { value: [] },
      'plugin:autostart|is_enabled': { value: false },
      ...answers,
    },
  })
  await w.goto('#/login')
  await w.page.waitForSelector('.login-card')
  return w
}

export async function submitSignIn(w: BuiltWindow, vexmo: Vexmo, user: string, password: string) {
  await w.page.fill('input[name=server]', vexmo.info.HTTP_URL as string)
  await w.page.fill('input[name=username]', user)
  await w.page.fill('input[name=password]', password)
  await w.page.click('button[type=submit]')
}

export async function openSettings(w: BuiltWindow, hash: string): Promise<void> {
  // the sign-in lands on "/" once its steps are done; leave only after that
  await w.page.waitForFunction(
    () => location.hash === '#/' && document.querySelector('.main-layout') !== null,
  )
  // a navigation of the sign-in's last steps may still take the page away: go back to the
  // settings until the view has loaded and is the one shown
  await w.page.waitForFunction(
    (target) => {
      if (!location.hash.startsWith('#/settings')) location.hash = target
      return document.querySelector('.settings-view[data-ready="true"]') !== null
    },
    `#/settings${hash}`,
    { polling: 100 },
  )
}

/** Alice signed in, on the settings at HASH. */
export async function aliceSettings(
  browser: Browser,
  pages: StaticServer,
  vexmo: Vexmo,
  hash: string,
  answers: Record<string, Answer> = {},
): Promise<BuiltWindow> {
  const w = await signInWindow(browser, pages, vexmo, answers)
  await submitSignIn(w, vexmo, 'alice', 'alice-secret')
  await openSettings(w, hash)
  return w
}

function base32Bytes(text: string): Buffer {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567'
  let bits = ''
  for (const c of text.toUpperCase()) {
    const v = alphabet.indexOf(c)
    if (v >= 0) bits += v.toString(2).padStart(5, '0')
  }
  const bytes: number[] = []
  for (let i = 0; i + 8 <= bits.length; i += 8) bytes.push(parseInt(bits.slice(i, i + 8), 2))
  return Buffer.from(bytes)
}

/** The current six-digit code of a base32 secret. */
export function codeOf(secret: string, now = Date.now()): string {
  const counter = Buffer.alloc(8)
  counter.writeBigUInt64BE(BigInt(Math.floor(now / 30000)))
  const mac = createHmac('sha1', base32Bytes(secret)).update(counter).digest()
  const offset = (mac[mac.length - 1] ?? 0) & 15
  return String((mac.readUInt32BE(offset) & 0x7fffffff) % 1_000_000).padStart(6, '0')
}

/** A PKCS #12 file of a new key and certificate for EMAIL, protected by PASSWORD (openssl). */
export function makePfx(email: string, password: string): Buffer {
  const dir = mkdtempSync(join(tmpdir(), 'zelvo-pfx-'))
  try {
    const key = join(dir, 'key.pem')
    const cert = join(dir, 'cert.pem')
    const run = (args: string[]) =>
      execFileSync('openssl', args, {
        stdio: ['ignore', 'pipe', 'pipe'],
        env: { ...process.env, PFX_PASSWORD: password },
      })
    run(['genpkey', '-algorithm', 'EC', '-pkeyopt', 'ec_paramgen_curve:P-256', '-out', key])
    run([
      'req',
      '-x509',
      '-key',
      key,
      '-out',
      cert,
      '-days',
      '30',
      '-subj',
      `/CN=Import Test/emailAddress=${email}`,
    ])
    const out = join(dir, 'cert.pfx')
    run([
      'pkcs12',
      '-export',
      '-inkey',
      key,
      '-in',
      cert,
      '-out',
      out,
      '-passout',
      'env:PFX_PASSWORD',
    ])
    return readFileSync(out)
  } finally {
    rmSync(dir, { recursive: true, force: true })
  }
}

/** The settings files' shared world: the test server, the built page's server and Chromium for
 * the file, the windows a test opened closed after it, and the server reset between tests. */
export interface SettingsSuite {
  browser: Browser
  pages: StaticServer
  vexmo: Vexmo
  control: Control
  open: BuiltWindow[]
}

export function settingsSuite(): SettingsSuite {
  const suite = { open: [] as BuiltWindow[] } as SettingsSuite
  beforeAll(async () => {
    suite.vexmo = startVexmo()
    suite.control = new Control(suite.vexmo.info.CONTROL_URL as string)
    suite.pages = await StaticServer.start(distDir)
    suite.browser = await openBrowser()
  })
  afterAll(async () => {
    await suite.browser?.close()
    await suite.pages?.close()
    suite.vexmo?.stop()
  })
  afterEach(async () => {
    while (suite.open.length > 0) await suite.open.pop()?.close()
    await suite.browser.context.clearCookies()
    await suite.control.post('reset')
  })
  return suite
}
