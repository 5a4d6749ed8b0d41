#!/usr/bin/env node
// The script the login view costs: the built page in Chromium with the host's bridge stood in for
// (as the browser tests run it), up to the login view's root element plus one frame; then the sum
// of the stored sizes of every `.js` file the page requested by then (Chromium's resource timing),
// each compressed with Brotli as the asset table stores it (quality 9, default window). WebKitGTK
// records no resource timing for the program's own scheme, hence Chromium.
//
//   node login_scripts.mjs [<built folder>]   (default: ZELVO_WEB_DIST_DIR, else web/dist)
//
// Prints login_script_kb and, on standard error, the files counted.
import { execFileSync } from 'node:child_process'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'

const webDir = resolve(dirname(fileURLToPath(import.meta.url)), '../../web')
const dist = resolve(process.argv[2] ?? process.env.ZELVO_WEB_DIST_DIR ?? join(webDir, 'dist'))

// The browser tests' own helpers, loaded through Vite since they are TypeScript.
const { createServer } = await import(
  pathToFileURL(join(webDir, 'node_modules/vite/dist/node/index.js'))
)
const vite = await createServer({
  root: webDir,
  configFile: false,
  logLevel: 'error',
  server: { middlewareMode: true, hmr: false, watch: null },
  optimizeDeps: { noDiscovery: true, include: [] },
})
const load = (path) => vite.ssrLoadModule(join(webDir, 'tests/browser/support', path))
const { openBrowser } = await load('chromium.ts')
const { StaticServer } = await load('staticServer.ts')
const { BridgeStandIn } = await load('bridgeStandIn.ts')

const server = await StaticServer.start(dist)
const browser = await openBrowser()
let files
try {
  const page = await browser.context.newPage()
  await BridgeStandIn.install(page, {
    answers: {
      console_log_append: { value: null },
      get_credential: { value: null },
    },
  })
  await page.goto(server.url('/index.html'))
  files = await page.evaluate(`new Promise((resolve) => {
    const check = () => {
      if (document.querySelector('.login-view')) {
        requestAnimationFrame(() => resolve(performance.getEntriesByType('resource')
          .map((e) => new URL(e.name).pathname.slice(1))
          .filter((name) => name.endsWith('.js'))));
      } else {
        requestAnimationFrame(check);
      }
    };
    check();
  })`)
} finally {
  await browser.close()
  await server.close()
  await vite.close()
}

let bytes = 0
for (const name of [...new Set(files)]) {
  const stored = execFileSync('brotli', ['-q', '9', '-w', '22', '-c', join(dist, name)]).length
  process.stderr.write(`${name}: ${stored} bytes stored\n`)
  bytes += stored
}
console.log(`login_script_kb: ${(bytes / 1024).toFixed(1)}`)
