// What the protocol client costs on top of the wire, in Chromium with the page's own modules
// against the groupware test server:
//   request_overhead_ratio: `noop` through the client's `request`, alternating with a bare fetch
//     of the same document in the same page; median against median (target <= 1.2).
//   push_latency_ms: from an injection, once the server holds the long poll, to the page's
//     handler (median; target <= 50), with push_latency_ratio against a bare long-poll GET.
// The long poll goes through a host stand-in that makes the request from node, as the native
// proxy does.
//
//   node groupware_bench.mjs [REQUESTS=1000] [PUSHES=50]
import { execFileSync } from 'node:child_process'
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs'
import http from 'node:http'
import { createRequire } from 'node:module'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..')
const webDir = join(root, 'web')
const requireWeb = createRequire(join(webDir, 'package.json'))
const { chromium } = requireWeb('playwright-core')
const { createServer } = await import(requireWeb.resolve('vite'))
const vue = (await import(requireWeb.resolve('@vitejs/plugin-vue'))).default

const requests = Number(process.argv[2] ?? 1000)
const pushes = Number(process.argv[3] ?? 50)

function readInfo(file) {
  return Object.fromEntries(
    readFileSync(file, 'utf8')
      .split('\n')
      .filter((l) => l.includes('='))
      .map((l) => [l.slice(0, l.indexOf('=')), l.slice(l.indexOf('=') + 1)]),
  )
}

function startServer() {
  const shared = process.env.ZELVO_PEERS_DIR && join(process.env.ZELVO_PEERS_DIR, 'vexmo/info')
  if (shared && existsSync(shared)) return { info: readInfo(shared), stop() {} }
  const dir = mkdtempSync(join(tmpdir(), 'zelvo-bench-vexmo-'))
  const script = join(root, 'tests/peers/vexmo.sh')
  execFileSync(script, ['start', join(dir, 'vexmo'), '--fresh'], { stdio: 'ignore' })
  return {
    info: readInfo(join(dir, 'vexmo/info')),
    stop() {
      execFileSync(script, ['stop', join(dir, 'vexmo')], { stdio: 'ignore' })
      rmSync(dir, { recursive: true, force: true })
    },
  }
}

function httpRequest(url, { method = 'GET', body } = {}) {
  return new Promise((done, fail) => {
    const req = http.request(url, { method, agent: keepAlive }, (res) => {
      const chunks = []
      res.on('data', (c) => chunks.push(c))
      res.on('end', () => done({ status: res.statusCode, body: Buffer.concat(chunks).toString() }))
    })
    req.on('error', fail)
    if (body !== undefined && body !== null) req.write(body)
    req.end()
  })
}
const keepAlive = new http.Agent({ keepAlive: true })

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b)
  const mid = sorted.length >> 1
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2
}

async function untilPolling(control, user) {
  for (let i = 0; i < 500; i++) {
    const sessions = await (await fetch(`${control}/control/sessions`)).json()
    if (sessions.some((s) => s.user === user && !s.ended && s.polling)) return
    await new Promise((r) => setTimeout(r, 2))
  }
  throw new Error(`no parked poll of ${user}`)
}

const server = startServer()
const { HTTP_URL: base, CONTROL_URL: control } = server.info
const vite = await createServer({
  configFile: false,
  root: webDir,
  resolve: { alias: { '@': join(webDir, 'src') } },
  cacheDir: mkdtempSync(join(tmpdir(), 'zelvo-bench-vite-')),
  logLevel: 'error',
  server: { host: '127.0.0.1', port: 0, hmr: false, watch: null },
  optimizeDeps: { noDiscovery: true, include: [] },
  plugins: [vue()],
})
await vite.listen()
const pageOrigin = `http://127.0.0.1:${vite.httpServer.address().port}`
const browser = await chromium.launch({
  executablePath: process.env.ZELVO_CHROMIUM ?? '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic'],
})

try {
  const page = await browser.newPage()
  let pushed = null
  await page.exposeBinding('__benchInvoke', async (_, cmd, args) => {
    if (cmd === 'proxy_fetch_status') return httpRequest(args.url, args)
    if (cmd === 'proxy_fetch') return (await httpRequest(args.url, args)).body
    return null
  })
  await page.exposeBinding('__benchPushed', () => pushed?.(performance.now()))
  await page.addInitScript(() => {
    window.__OSTRANE_INTERNALS__ = { invoke: (cmd, args) => window.__benchInvoke(cmd, args) }
  })
  await page.goto(`${pageOrigin}/index.html`, { waitUntil: 'domcontentloaded' }).catch(() => {})
  await page.goto(`${pageOrigin}/src/env.d.ts`)
  await page.evaluate(
    async ({ base }) => {
      const { initVEXMOClient } = await import('/src/protocol/client.ts')
      const client = initVEXMOClient({ baseUrl: base })
      await client.login('alice', 'alice-secret')
      client.onAsync('benchPing', () => window.__benchPushed())
      window.__benchClient = client
    },
    { base },
  )

  const times = await page.evaluate(
    async ({ base, requests }) => {
      const client = window.__benchClient
      const url = `${base}/Session/${client.getSessionId()}/sync`
      const viaRequest = []
      const bare = []
      for (let i = 0; i < requests; i++) {
        let t = performance.now()
        await client.request('noop')
        viaRequest.push(performance.now() - t)
        t = performance.now()
        const r = await fetch(url, {
          method: 'POST',
          body: `<VEXMO><noop id="bare_${i}"/></VEXMO>`,
          headers: { 'Content-Type': 'text/xml' },
        })
        await r.text()
        bare.push(performance.now() - t)
      }
      return { viaRequest, bare }
    },
    { base, requests },
  )
  console.log(`request_median_ms: ${median(times.viaRequest).toFixed(3)}`)
  console.log(`bare_fetch_median_ms: ${median(times.bare).toFixed(3)}`)
  console.log(
    `request_overhead_ratio: ${(median(times.viaRequest) / median(times.bare)).toFixed(3)}`,
  )

  const latencies = []
  for (let i = 0; i < pushes; i++) {
    await untilPolling(control, 'alice')
    const arrived = new Promise((r) => (pushed = r))
    const t0 = performance.now()
    await fetch(`${control}/control/inject`, {
      method: 'POST',
      body: JSON.stringify({ user: 'alice', element: `<benchPing n="${i}"/>` }),
    })
    latencies.push((await arrived) - t0)
  }

  const login = await httpRequest(`${base}/VEXMOLogin/?userName=bob&password=bob-secret`)
  const bob = /urlID="([^"]+)"/.exec(login.body)[1]
  const bareLatencies = []
  let ack = 0
  for (let i = 0; i < pushes; i++) {
    const answer = httpRequest(`${base}/Session/${bob}/?ackSeq=${ack}&maxWait=20&random=${i}`)
    await untilPolling(control, 'bob')
    const t0 = performance.now()
    await fetch(`${control}/control/inject`, {
      method: 'POST',
      body: JSON.stringify({ user: 'bob', element: `<benchPing n="${i}"/>` }),
    })
    const { body } = await answer
    bareLatencies.push(performance.now() - t0)
    ack = Number(/respSeq="(\d+)"/.exec(body)?.[1] ?? ack)
  }
  console.log(`push_latency_ms: ${median(latencies).toFixed(3)}`)
  console.log(`bare_poll_latency_ms: ${median(bareLatencies).toFixed(3)}`)
  console.log(`push_latency_ratio: ${(median(latencies) / median(bareLatencies)).toFixed(3)}`)
  await page.evaluate(() => window.__benchClient.logout())
} finally {
  await browser.close()
  await vite.close()
  keepAlive.destroy()
  server.stop()
}
