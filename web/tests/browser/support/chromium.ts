// Debian's Chromium, driven by playwright-core, in a profile of its own that is removed on close.
import { chromium, type BrowserContext } from 'playwright-core'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'

export const chromiumPath = process.env.ZELVO_CHROMIUM ?? '/usr/bin/chromium'

const chromiumArgs = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
]

/** How long a test waits for something to happen before it fails: long, since the suite runs on
 * machines busy with other builds; below the test runner's own limit, so a failure names its wait. */
export const waitLimitMs = 240_000

export interface Browser {
  context: BrowserContext
  close(): Promise<void>
}

// A fresh browser: new empty profile, so page storage starts empty.
export async function openBrowser(): Promise<Browser> {
  const profile = await mkdtemp(join(tmpdir(), 'zelvo-chromium-'))
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: chromiumArgs,
  })
  context.setDefaultTimeout(waitLimitMs)
  return {
    context,
    async close() {
      await context.close()
      await rm(profile, { recursive: true, force: true })
    },
  }
}
