// Serves one folder on 127.0.0.1 and records every request it receives, with routes a test adds
// for anything that is not a file (a server endpoint that records, a blank page of the origin).
import { createServer, type IncomingHttpHeaders, type Server, type ServerResponse } from 'node:http'
import { readFile, stat } from 'node:fs/promises'
import { extname, resolve, sep } from 'node:path'
import type { AddressInfo } from 'node:net'
import { EventEmitter } from 'node:events'

export interface RecordedRequest {
  method: string
  // Path and query as sent.
  url: string
  // Path without query, URI-decoded.
  path: string
  headers: IncomingHttpHeaders
  body: string
}

export type RouteHandler = (request: RecordedRequest, response: ServerResponse) => void

interface Route {
  method: string
  match: (path: string) => boolean
  handler: RouteHandler
}

const contentTypes: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json',
  '.ts': 'text/plain; charset=utf-8',
}

export class StaticServer {
  readonly requests: RecordedRequest[] = []
  private readonly routes: Route[] = []
  private readonly events = new EventEmitter()

  private constructor(
    readonly root: string,
    private readonly server: Server,
  ) {}

  static async start(root: string): Promise<StaticServer> {
    const server = createServer()
    const s = new StaticServer(resolve(root), server)
    server.on('request', (req, res) => {
      const chunks: Buffer[] = []
      req.on('data', (c: Buffer) => chunks.push(c))
      req.on('end', () => {
        const url = req.url ?? '/'
        const rawPath = url.split('?')[0] ?? '/'
        let path = rawPath
        try {
          path = decodeURIComponent(rawPath)
        } catch {
          // kept as sent; no file has such a name
        }
        const recorded: RecordedRequest = {
          method: req.method ?? 'GET',
          url,
          path,
          headers: req.headers,
          body: Buffer.concat(chunks).toString('utf8'),
        }
        s.requests.push(recorded)
        s.events.emit('request', recorded)
        void s.answer(recorded, res)
      })
    })
    await new Promise<void>((done) => server.listen(0, '127.0.0.1', done))
    return s
  }

  get port(): number {
    return (this.server.address() as AddressInfo).port
  }

  // The address of `path` under a host name that resolves to loopback (127.0.0.1 by default).
  url(path = '/', host = '127.0.0.1'): string {
    return `http://${host}:${this.port}${path}`
  }

  // Routes are tried in the order added, before the files.
  route(method: string, path: string | RegExp, handler: RouteHandler): void {
    const match = typeof path === 'string' ? (p: string) => p === path : (p: string) => path.test(p)
    this.routes.push({ method, match, handler })
  }

  // A small empty page of this origin, for setting page storage before the real page loads.
  addBlankPage(path = '/__blank.html'): string {
    this.route('GET', path, (_, res) => {
      res.writeHead(200, {
        'content-type': 'text/html; charset=utf-8',
        'cache-control': 'no-store',
      })
      res.end('<!doctype html><title>blank</title>')
    })
    return path
  }

  // Paths of the files requested so far, without the leading "/".
  requestedFiles(): string[] {
    return this.requests.filter((r) => r.method === 'GET').map((r) => r.path.replace(/^\//, ''))
  }

  // Resolves with the first request from the `from`-th on (already received or still to come)
  // that satisfies `test`.
  waitForRequest(
    test: (r: RecordedRequest) => boolean,
    timeoutMs = 20_000,
    from = 0,
  ): Promise<RecordedRequest> {
    const seen = this.requests.slice(from).find(test)
    if (seen) return Promise.resolve(seen)
    return new Promise((done, fail) => {
      const timer = setTimeout(() => {
        this.events.off('request', listener)
        fail(new Error(`no matching request within ${timeoutMs} ms`))
      }, timeoutMs)
      const listener = (r: RecordedRequest) => {
        if (!test(r)) return
        clearTimeout(timer)
        this.events.off('request', listener)
        done(r)
      }
      this.events.on('request', listener)
    })
  }

  close(): Promise<void> {
    this.server.closeAllConnections()
    return new Promise((done) => this.server.close(() => done()))
  }

  private async answer(req: RecordedRequest, res: ServerResponse): Promise<void> {
    const route = this.routes.find((r) => r.method === req.method && r.match(req.path))
    if (route) return route.handler(req, res)
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405)
      return void res.end()
    }
    const file = resolve(this.root, '.' + (req.path === '/' ? '/index.html' : req.path))
    if (!file.startsWith(this.root + sep)) {
      res.writeHead(403)
      return void res.end()
    }
    try {
      if (!(await stat(file)).isFile()) throw new Error('not a file')
      const body = await readFile(file)
      res.writeHead(200, {
        'content-type': contentTypes[extname(file)] ?? 'application/octet-stream',
        'cache-control': 'no-store',
      })
      res.end(req.method === 'HEAD' ? undefined : body)
    } catch {
      res.writeHead(404, { 'content-type': 'text/plain' })
      res.end('not found')
    }
  }
}
