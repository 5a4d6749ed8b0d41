// The built page opened in one window of Chromium as the host would show it: the bridge stand-in
// in place, the console followed, the requests counted from the moment it opens.
import type { Page } from 'playwright-core'
import type { Browser } from './chromium'
import { BridgeStandIn, type Answer } from './bridgeStandIn'
import { PageConsole } from './pageConsole'
import type { StaticServer } from './staticServer'

// What a fresh home's host answers to the calls every boot makes.
export const bootAnswers: Record<string, Answer> = {
  console_log_append: { value: null },
  get_credential: { value: null },
  delete_credential: { value: null },
  'plugin:window|hide': { value: null },
}

export interface WindowOptions {
  // "notify_center" opens the notification window (its label and window kind).
  window?: 'main' | 'notify_center'
  answers?: Record<string, Answer>
}

export class BuiltWindow {
  private firstRequest = 0

  private constructor(
    readonly page: Page,
    readonly standIn: BridgeStandIn,
    readonly console: PageConsole,
    private readonly server: StaticServer,
  ) {}

  static async open(
    browser: Browser,
    server: StaticServer,
    options: WindowOptions = {},
  ): Promise<BuiltWindow> {
    const page = await browser.context.newPage()
    const notify = options.window === 'notify_center'
    const standIn = await BridgeStandIn.install(page, {
      label: notify ? 'notify_center' : 'main',
      ...(notify ? { windowKind: 'notify_center' } : {}),
      answers: { ...bootAnswers, ...options.answers },
    })
    return new BuiltWindow(page, standIn, new PageConsole(page), server)
  }

  // Loads index.html with `hash`.
  async goto(hash = ''): Promise<void> {
    this.firstRequest = this.server.requests.length
    await this.page.goto(this.server.url('/index.html' + hash))
  }

  // The files requested since the last `goto` (by any page of the browser).
  requestedFiles(): string[] {
    return this.server.requests
      .slice(this.firstRequest)
      .filter((r) => r.method === 'GET')
      .map((r) => r.path.replace(/^\//, ''))
  }

  // The page's route: the path of its hash and the keys of its query.
  route(): Promise<{ path: string; query: Record<string, string> }> {
    return this.page.evaluate(() => {
      const hash = location.hash.replace(/^#/, '')
      const q = hash.indexOf('?')
      const path = q < 0 ? hash : hash.slice(0, q)
      const query = Object.fromEntries(new URLSearchParams(q < 0 ? '' : hash.slice(q + 1)))
      return { path, query }
    })
  }

  close(): Promise<void> {
    return this.page.close()
  }
}
