// The bridge stand-in behaves as the host's injected scripts do: the other browser tests rely on it.
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import type { Page } from 'playwright-core'
import { openBrowser, type Browser } from './support/chromium'
import { StaticServer } from './support/staticServer'
import { BridgeStandIn, type StandInOptions } from './support/bridgeStandIn'
import type { HostWindow } from './support/host'

let browser: Browser
let server: StaticServer
let emptyDir: string
let blank: string

beforeAll(async () => {
  emptyDir = await mkdtemp(join(tmpdir(), 'zelvo-empty-'))
  server = await StaticServer.start(emptyDir)
  blank = server.addBlankPage()
  browser = await openBrowser()
})

afterAll(async () => {
  await browser?.close()
  await server?.close()
  await rm(emptyDir, { recursive: true, force: true })
})

async function pageWith(options: StandInOptions): Promise<{ page: Page; standIn: BridgeStandIn }> {
  const page = await browser.context.newPage()
  const standIn = await BridgeStandIn.install(page, options)
  await page.goto(server.url(blank))
  return { page, standIn }
}

const invoke = (page: Page, cmd: string, args?: Record<string, unknown>) =>
  page.evaluate(
    ([cmd, args]) =>
      (window as HostWindow)
        .__OSTRANE_INTERNALS__!.invoke(cmd as string, args as Record<string, unknown> | undefined)
        .then(
          (value) => ({ ok: true, value }),
          (error: unknown) => ({ ok: false, error }),
        ),
    [cmd, args] as const,
  )

describe('bridge stand-in', () => {
  it('answers from the table, records every call and rejects as the host does', async () => {
    const { page, standIn } = await pageWith({
      answers: {
        get_credential: { value: 'pw' },
        store_credential: { error: 'keyring locked' },
        open_url: (args) => {
          if (args.url !== 'https://example.org/') throw new Error('refused')
          return null
        },
      },
    })
    expect(await invoke(page, 'get_credential', { key: 'k' })).toEqual({ ok: true, value: 'pw' })
    expect(await invoke(page, 'store_credential', { key: 'k', value: 'v' })).toEqual({
      ok: false,
      error: 'keyring locked',
    })
    expect(await invoke(page, 'open_url', { url: 'ftp://x' })).toEqual({
      ok: false,
      error: 'refused',
    })
    expect(await invoke(page, 'open_url', { url: 'https://example.org/' })).toEqual({
      ok: true,
      value: null,
    })
    expect(await invoke(page, 'no_such')).toEqual({ ok: false, error: 'Command no_such not found' })
    expect(await invoke(page, 'get_credential')).toEqual({ ok: true, value: 'pw' })
    expect(standIn.calls.map((c) => [c.cmd, c.args])).toEqual([
      ['get_credential', { key: 'k' }],
      ['store_credential', { key: 'k', value: 'v' }],
      ['open_url', { url: 'ftp://x' }],
      ['open_url', { url: 'https://example.org/' }],
      ['no_such', {}],
      ['get_credential', {}],
    ])
    await page.close()
  })

  it('carries the window metadata and sets the window kind only when asked', async () => {
    const plain = await pageWith({})
    const notify = await pageWith({ label: 'notify_center', windowKind: 'notify_center' })
    const read = (page: Page) =>
      page.evaluate(() => {
        const w = window as HostWindow
        return {
          label: w.__OSTRANE_INTERNALS__!.metadata.currentWindow.label,
          webview: w.__OSTRANE_INTERNALS__!.metadata.currentWebview.label,
          kind: w.__zelvoWindowKind ?? null,
          frozen: Object.isFrozen(w.__OSTRANE_INTERNALS__),
          eventPlugin: typeof w.__OSTRANE_EVENT_PLUGIN_INTERNALS__?.unregisterListener,
        }
      })
    expect(await read(plain.page)).toEqual({
      label: 'main',
      webview: 'main',
      kind: null,
      frozen: true,
      eventPlugin: 'function',
    })
    expect(await read(notify.page)).toEqual({
      label: 'notify_center',
      webview: 'notify_center',
      kind: 'notify_center',
      frozen: true,
      eventPlugin: 'function',
    })
    await plain.page.close()
    await notify.page.close()
  })

  it('delivers emitted events to listeners of the current page load until they unlisten', async () => {
    const { page, standIn } = await pageWith({})
    const listen = (event: string, target: Record<string, unknown>) =>
      page.evaluate(
        async ([event, target]) => {
          const w = window as HostWindow
          w.__received ??= []
          const internals = w.__OSTRANE_INTERNALS__!
          const handler = internals.transformCallback((data) => w.__received!.push(data))
          const eventId = await internals.invoke('plugin:event|listen', { event, target, handler })
          return eventId as number
        },
        [event, target] as const,
      )
    const received = () => page.evaluate(() => (window as HostWindow).__received)

    const any = await listen('tray_compose', { kind: 'Any' })
    await listen('notify_navigate', { kind: 'AnyLabel', label: 'notify_center' })
    await standIn.waitForListener('tray_compose')
    expect(await standIn.emit('tray_compose', null)).toBe(1)
    expect(await standIn.emit('notify_navigate', '/x', 'main')).toBe(0)
    expect(await standIn.emit('notify_navigate', '/y', 'notify_center')).toBe(1)
    expect(await received()).toEqual([
      { event: 'tray_compose', id: any, payload: null },
      { event: 'notify_navigate', id: any + 1, payload: '/y' },
    ])

    await page.evaluate(async (id) => {
      const w = window as HostWindow
      w.__OSTRANE_EVENT_PLUGIN_INTERNALS__!.unregisterListener('tray_compose', id)
      await w.__OSTRANE_INTERNALS__!.invoke('plugin:event|unlisten', {
        event: 'tray_compose',
        eventId: id,
      })
    }, any)
    expect(await standIn.emit('tray_compose', null)).toBe(0)

    await page.reload()
    expect(await standIn.emit('notify_navigate', '/z', 'notify_center')).toBe(0)
    await page.close()
  })
})
