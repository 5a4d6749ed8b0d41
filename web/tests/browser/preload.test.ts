// The built routes fetch, before their view, the modules and style sheets of the catalogue's route
// table: read from the links the page adds to its document when a route is first entered in a
// fresh window. The set is the loading graph; the order follows the imports of the view's source
// and is not compared.
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { openBrowser, type Browser } from './support/chromium'
import { StaticServer } from './support/staticServer'
import { BuiltWindow } from './support/builtPage'
import { distDir } from './support/paths'

let browser: Browser
let server: StaticServer

beforeAll(async () => {
  server = await StaticServer.start(distDir)
  browser = await openBrowser()
})

afterAll(async () => {
  await browser?.close()
  await server?.close()
})

// Every preload or style sheet link added to the document, in order, by file name.
const linkRecorder = `
  window.__zelvoLinks = [];
  new MutationObserver((records) => {
    for (const r of records)
      for (const n of r.addedNodes)
        if (n.nodeName === 'LINK' && ['modulepreload', 'stylesheet'].includes(n.rel))
          window.__zelvoLinks.push(new URL(n.href, location.href).pathname.split('/').pop());
  }).observe(document, { childList: true, subtree: true });
`

describe('route preload lists', () => {
  it.each([
    {
      route: '/login',
      window: 'main' as const,
      view: 'LoginView.js',
      preload: ['triangle-alert.js'],
    },
    {
      route: '/notify-center',
      window: 'notify_center' as const,
      view: 'NotificationCenter.js',
      preload: ['bell.js', 'phone.js', 'reply.js', 'chevron-left.js', 'NotificationCenter.css'],
    },
  ])('$route fetches its table list', async ({ route, window, view, preload }) => {
    const w = await BuiltWindow.open(browser, server, { window })
    await w.page.addInitScript({ content: linkRecorder })
    await w.goto('#' + route)
    await w.page.waitForFunction(
      (view) => performance.getEntriesByName(new URL(view, location.href).href).length > 0,
      view,
    )
    await w.page.waitForLoadState('networkidle')
    const links = (await w.page.evaluate('window.__zelvoLinks')) as string[]
    expect(links.filter((f) => f !== 'index.css' && f !== view).sort()).toEqual(preload.sort())
    await w.close()
  })
})
