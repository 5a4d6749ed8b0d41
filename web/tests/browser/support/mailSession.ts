// What every browser test file on server mail sets up: its own groupware test server, the page's
// source modules served by Vite with the engine (and, when asked, sql.js) beside them, one Chromium,
// and per test a page with the bridge stand-in that signs in through a page driver.
import { cpSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import http from 'node:http'
import { join } from 'node:path'
import { afterAll, afterEach, beforeAll } from 'vitest'
import type { Page } from 'playwright-core'
import { sqlLoaderModule } from '../../../scripts/carriedFiles'
import { engineDir } from '../../unit/engine/engineFiles'
import { Control, proxyAnswers, startVexmo, type Vexmo } from '../protocol/vexmoPeer'
import { BridgeStandIn, type Answer } from './bridgeStandIn'
import { openBrowser, waitLimitMs, type Browser } from './chromium'
import { webDir } from './paths'
import { callExport, startSourceServer, type SourceServer } from './sourceServer'

export interface MailSessionOptions {
  /** The page module the tests call, e.g. '/tests/browser/mail/pageDriver.ts'. Its `signIn` takes
   * (server URL, user, password, cache, scripts folder). */
  driver: string
  /** Serve sql.js (the mail index) beside the engine. */
  sqlJs?: boolean
}

export interface PageOptions {
  /** Stand-in answers added to (or replacing) the proxy and cache-file answers. */
  answers?: Record<string, Answer>
  /** Cache files present before the page starts (path → content). */
  files?: Map<string, string>
  /** Install Playwright's clock before the page loads. */
  clock?: boolean
  viewport?: { width: number; height: number }
}

export interface SignInOptions extends PageOptions {
  user?: string
  /** Set up the desktop mail cache through the cache-file commands. */
  cache?: boolean
}

export interface MailPage {
  page: Page
  standIn: BridgeStandIn
  /** The cache files as the stand-in's `write_cache_file` left them (path → content). */
  files: Map<string, string>
  /** Calls an export of the driver; a rejection in the page throws here with its message. */
  call: <T = unknown>(name: string, ...args: unknown[]) => Promise<T>
}

/** The test server's control port; usable at module level, it reaches the server once started. */
export type ServerControl = Pick<Control, 'post' | 'get' | 'log'>

export interface MailSession {
  readonly vexmo: Vexmo
  readonly control: ServerControl
  readonly browser: Browser
  /** The folder, relative to the served root, that holds the engine (and sql.js). */
  readonly scripts: string
  password(user: string): string
  /** A page with the stand-in on the source server, not signed in. */
  open(options?: PageOptions): Promise<MailPage>
  /** `open`, then the driver's `signIn` against the test server. */
  signedIn(options?: SignInOptions): Promise<MailPage>
}

/** The native download: the whole body as standard base64, whatever the status. */
export function nativeDownload(args: Record<string, unknown>): Promise<string> {
  return new Promise((resolve, reject) => {
    http
      .get(String(args.url), (res) => {
        const chunks: Buffer[] = []
        res.on('data', (c: Buffer) => chunks.push(c))
        res.on('end', () => resolve(Buffer.concat(chunks).toString('base64')))
        res.on('error', reject)
      })
      .on('error', reject)
  })
}

/** Polls `probe` until it answers a value (not undefined, null or false); throws after the limit. */
export async function until<T>(
  probe: () => Promise<T | undefined | null | false>,
  what: string,
  timeoutMs = waitLimitMs,
): Promise<T> {
  const deadline = Date.now() + timeoutMs
  for (;;) {
    const value = await probe()
    if (value !== undefined && value !== null && value !== false) return value
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`)
    await new Promise((r) => setTimeout(r, 25))
  }
}

function cacheFileAnswers(files: Map<string, string>): Record<string, Answer> {
  return {
    get_cache_file_path: (a) => `/cache/${String(a.username)}_cache.json`,
    read_cache_file: (a) => files.get(String(a.filePath)) ?? '',
    write_cache_file: (a) => {
      files.set(String(a.filePath), String(a.content))
      return true
    },
  }
}

function copyScripts(dir: string, sqlJs: boolean) {
  mkdirSync(dir, { recursive: true })
  for (const f of ['zelvo_engine.js', 'zelvo_engine_bg.wasm']) {
    cpSync(join(engineDir, f), join(dir, f))
  }
  if (!sqlJs) return
  const sqlDist = join(webDir, 'node_modules/sql.js/dist')
  cpSync(join(sqlDist, 'sql-wasm.wasm'), join(dir, 'sql-wasm.wasm'))
  writeFileSync(
    join(dir, 'sql-wasm-browser.js'),
    sqlLoaderModule(readFileSync(join(sqlDist, 'sql-wasm-browser.js'), 'utf8')),
  )
}

/**
 * Registers the file's hooks: the server, source server and browser start before all tests and
 * stop after them; after each test its pages close and the server is reset.
 */
export function mailSession(options: MailSessionOptions): MailSession {
  // a folder of this process's own under the served root: runs side by side do not share it
  const scripts = `node_modules/.zelvo-test-scripts-${process.pid}`
  const scriptsDir = join(webDir, scripts)
  let vexmo: Vexmo | undefined
  let control: Control | undefined
  let source: SourceServer | undefined
  let browser: Browser | undefined
  const pages: Page[] = []

  beforeAll(async () => {
    copyScripts(scriptsDir, options.sqlJs ?? false)
    vexmo = startVexmo()
    control = new Control(vexmo.info.CONTROL_URL as string)
    source = await startSourceServer()
    browser = await openBrowser()
  })

  afterAll(async () => {
    await browser?.close()
    await source?.close()
    vexmo?.stop()
    rmSync(scriptsDir, { recursive: true, force: true })
  })

  afterEach(async () => {
    while (pages.length > 0) await pages.pop()?.close()
    await control?.post('reset')
  })

  const started = <T>(value: T | undefined, what: string): T => {
    if (value === undefined) throw new Error(`${what} is not started (use it inside a test)`)
    return value
  }

  const server = () => started(control, 'the test server')
  const session: MailSession = {
    get vexmo() {
      return started(vexmo, 'the test server')
    },
    control: {
      post: (name, body) => server().post(name, body),
      get: <T>(name: string, query?: Record<string, string>) => server().get<T>(name, query),
      log: () => server().log(),
    },
    get browser() {
      return started(browser, 'Chromium')
    },
    scripts,
    password(user) {
      const info = session.vexmo.info
      return info[user === 'alice' ? 'PASS' : 'PASS2'] ?? `${user}-secret`
    },
    async open(o = {}) {
      const page = await session.browser.context.newPage()
      pages.push(page)
      if (o.viewport) await page.setViewportSize(o.viewport)
      if (o.clock) await page.clock.install()
      const files = new Map(o.files)
      const standIn = await BridgeStandIn.install(page, {
        answers: {
          ...proxyAnswers(session.vexmo.info.CA_FILE as string),
          ...cacheFileAnswers(files),
          ...o.answers,
        },
      })
      await page.goto(started(source, 'the source server').url())
      const call = async <T>(name: string, ...args: unknown[]): Promise<T> => {
        const out = await callExport(page, options.driver, name, args)
        if (!out.ok) throw new Error(`${name}: ${out.error}`)
        return out.value as T
      }
      return { page, standIn, files, call }
    },
    async signedIn(o = {}) {
      const p = await session.open(o)
      const user = o.user ?? 'alice'
      const url = session.vexmo.info.HTTP_URL
      await p.call('signIn', url, user, session.password(user), o.cache ?? false, scripts)
      return p
    },
  }
  return session
}
