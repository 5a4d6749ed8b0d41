// The groupware test server for the browser tests: one started for each test file; its control
// port; and the native proxy commands answered from node with TLS verified against the test CA and
// the native side's error texts.
import { execFileSync } from 'node:child_process'
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs'
import http from 'node:http'
import https from 'node:https'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import type { Answer } from '../support/bridgeStandIn'
import { webDir } from '../support/paths'

export type VexmoInfo = Record<string, string>

const peerScript = resolve(webDir, '../tests/peers/vexmo.sh')

function readInfo(file: string): VexmoInfo {
  return Object.fromEntries(
    readFileSync(file, 'utf8')
      .split('\n')
      .filter((line) => line.includes('='))
      .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]),
  )
}

export interface Vexmo {
  info: VexmoInfo
  stop(): void
}

/**
 * A private instance for one test file: the program tests share the CTest fixture's instance and
 * sign in as the same users at the same time, so resets and session counts here would meet theirs.
 * The fixture's certificates are used when CTest made them.
 */
export function startVexmo(): Vexmo {
  const peers = process.env.ZELVO_PEERS_DIR
  const certs = peers && join(peers, 'certs')
  const env =
    certs && existsSync(join(certs, 'info'))
      ? { ...process.env, ZELVO_CERTS_DIR: certs }
      : process.env
  const dir = mkdtempSync(join(tmpdir(), 'zelvo-vexmo-'))
  // what the script says on a failed start (the server's log) goes to the test's output
  execFileSync(peerScript, ['start', join(dir, 'vexmo'), '--fresh'], {
    stdio: ['ignore', 'ignore', 'inherit'],
    env,
  })
  return {
    info: readInfo(join(dir, 'vexmo/info')),
    stop() {
      execFileSync(peerScript, ['stop', join(dir, 'vexmo')], { stdio: 'ignore', env })
      rmSync(dir, { recursive: true, force: true })
    },
  }
}

export class Control {
  constructor(private readonly base: string) {}

  async post(name: string, body: unknown = {}): Promise<unknown> {
    const r = await fetch(`${this.base}/control/${name}`, {
      method: 'POST',
      body: JSON.stringify(body),
    })
    const value: unknown = await r.json()
    if (!r.ok) throw new Error(`control ${name}: ${JSON.stringify(value)}`)
    return value
  }

  async get<T = unknown>(name: string, query: Record<string, string> = {}): Promise<T> {
    const r = await fetch(`${this.base}/control/${name}?${new URLSearchParams(query).toString()}`)
    const value = (await r.json()) as T
    if (!r.ok) throw new Error(`control ${name}: ${JSON.stringify(value)}`)
    return value
  }

  log(): Promise<LogEntry[]> {
    return this.get<LogEntry[]>('log')
  }
}

export interface LogEntry {
  seq: number
  server: string
  method: string
  path: string
  query: [string, string][]
  ops: string[]
  body: string
  session: string | null
  user?: string
  origin: string | null
  userAgent: string | null
  status?: number | string
}

/** One HTTP request as the native proxy makes it: status and body text, or its error text. */
function proxyRequest(
  ca: Buffer,
  args: Record<string, unknown>,
): Promise<{ status: number; body: string }> {
  const url = String(args.url)
  const upper = String(args.method ?? '').toUpperCase()
  const method = ['PUT', 'POST', 'DELETE'].includes(upper) ? upper : 'GET'
  const headers: Record<string, string> = {}
  if (typeof args.contentType === 'string') headers['Content-Type'] = args.contentType
  if (typeof args.cookie === 'string') headers.Cookie = args.cookie
  headers['User-Agent'] = 'ZelvoDesktop/2.0'
  const failed = () => new Error(`error sending request for url (${url})`)
  return new Promise((done, fail) => {
    let target: URL
    try {
      target = new URL(url)
    } catch {
      fail(new Error(`builder error for url (${url})`))
      return
    }
    const lib = target.protocol === 'https:' ? https : http
    const req = lib.request(target, { method, headers, ca, timeout: 60_000 }, (res) => {
      const chunks: Buffer[] = []
      res.on('data', (c: Buffer) => chunks.push(c))
      res.on('end', () =>
        done({ status: res.statusCode ?? 0, body: Buffer.concat(chunks).toString('utf8') }),
      )
      res.on('error', () => fail(new Error(`request or response body error for url (${url})`)))
    })
    req.on('timeout', () => req.destroy())
    req.on('error', () => fail(failed()))
    if (typeof args.body === 'string') req.write(args.body)
    if (typeof args.bodyBase64 === 'string') req.write(Buffer.from(args.bodyBase64, 'base64'))
    req.end()
  })
}

/** Answers of `proxy_fetch` and `proxy_fetch_status` made from node. */
export function proxyAnswers(caFile: string): Record<string, Answer> {
  const ca = readFileSync(caFile)
  return {
    proxy_fetch_status: (args) => proxyRequest(ca, args),
    proxy_fetch: async (args) => (await proxyRequest(ca, args)).body,
  }
}
