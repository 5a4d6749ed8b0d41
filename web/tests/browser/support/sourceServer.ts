// The page's source modules served by Vite on 127.0.0.1, for tests that call one module in a real
// browser (canvas, host names, a page without the host). Modules are loaded with `callExport`.
import { createServer, type ViteDevServer } from 'vite'
import vue from '@vitejs/plugin-vue'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import type { AddressInfo } from 'node:net'
import type { Page } from 'playwright-core'
import { webDir } from './paths'

export const blankPath = '/__blank.html'

export interface SourceServer {
  // The address of `path` under a host name that resolves to loopback.
  url(path?: string, host?: string): string
  close(): Promise<void>
}

export async function startSourceServer(): Promise<SourceServer> {
  const cacheDir = await mkdtemp(join(tmpdir(), 'zelvo-vite-cache-'))
  const server: ViteDevServer = await createServer({
    // Only what module loading needs: the build's own plugins write the carried files.
    configFile: false,
    root: webDir,
    resolve: { alias: { '@': join(webDir, 'src') } },
    cacheDir,
    logLevel: 'error',
    clearScreen: false,
    server: { host: '127.0.0.1', port: 0, hmr: false, watch: null },
    // papaparse ships only a CommonJS build: bundled once, it gets the default export it lacks
    optimizeDeps: { noDiscovery: true, include: ['papaparse'] },
    plugins: [
      vue(),
      {
        name: 'zelvo-blank-page',
        configureServer(s) {
          s.middlewares.use(blankPath, (_req, res) => {
            res.setHeader('content-type', 'text/html; charset=utf-8')
            res.end('<!doctype html><html><head><title>blank</title></head><body></body></html>')
          })
        },
      },
    ],
  })
  await server.listen()
  const port = (server.httpServer?.address() as AddressInfo).port
  return {
    url: (path = blankPath, host = '127.0.0.1') => `http://${host}:${port}${path}`,
    async close() {
      await server.close()
      await rm(cacheDir, { recursive: true, force: true })
    },
  }
}

export type Outcome = { ok: true; value: unknown } | { ok: false; error: string; name: string }

// Imports the source module `modulePath` (e.g. '/src/bridge/native.ts') in the page and awaits
// its export `name` called with `args` (JSON values). The script is sent as text, so that the
// test runner's own module handling never touches the `import()`.
export async function callExport(
  page: Page,
  modulePath: string,
  name: string,
  args: unknown[] = [],
): Promise<Outcome> {
  return (await page.evaluate(`(async () => {
    try {
      const m = await import(${JSON.stringify(modulePath)});
      return { ok: true, value: await m[${JSON.stringify(name)}](...${JSON.stringify(args)}) };
    } catch (e) {
      return { ok: false, error: e instanceof Error ? e.message : String(e), name: e && e.name };
    }
  })()`)) as Outcome
}
