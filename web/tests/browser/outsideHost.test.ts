// A page outside the desktop host, in a real browser: the host-only calls are refused before
// anything is sent, and the desktop marker host name (which Chromium resolves to loopback, like
// every *.localhost name) makes a desktop build without the host.
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { openBrowser, type Browser } from './support/chromium'
import { callExport, startSourceServer, type SourceServer } from './support/sourceServer'

const native = '/src/bridge/native.ts'
const credentials = '/src/bridge/credentials.ts'

let browser: Browser
let source: SourceServer

beforeAll(async () => {
  source = await startSourceServer()
  browser = await openBrowser()
})

afterAll(async () => {
  await browser?.close()
  await source?.close()
})

describe('a page without the host global', () => {
  it.each([
    { host: '127.0.0.1', desktopBuild: false, mode: 'none' },
    { host: 'desktop.zelvo.localhost', desktopBuild: true, mode: 'session' },
  ])('served from $host', async ({ host, desktopBuild, mode }) => {
    const page = await browser.context.newPage()
    await page.goto(source.url(undefined, host))
    expect(await page.evaluate(() => location.hostname)).toBe(host)

    expect(await callExport(page, native, 'isDesktopHost')).toEqual({ ok: true, value: false })
    expect(await callExport(page, native, 'isDesktopBuild')).toEqual({
      ok: true,
      value: desktopBuild,
    })
    expect(
      await callExport(page, native, 'invoke', ['get_credential', { key: 'zelvo-password' }]),
    ).toEqual({ ok: false, error: 'Not running in Ostrane', name: 'Error' })
    expect(await callExport(page, credentials, 'getPasswordMode')).toEqual({
      ok: true,
      value: mode,
    })
    await page.close()
  })
})
