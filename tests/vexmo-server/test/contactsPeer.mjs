// The server as its own tests meet it: started on free ports for one test file, a signed-in
// protocol client (requests, the long poll) and the control port.
import { spawn } from 'node:child_process'
import { once } from 'node:events'
import { dirname, join } from 'node:path'
import { createInterface } from 'node:readline'
import { fileURLToPath } from 'node:url'
import { attributesOf, childElements, parse } from '../src/xml.mjs'

const main = join(dirname(fileURLToPath(import.meta.url)), '../src/main.mjs')

/** Starts a server; answers {http, control, stop}. */
export async function startServer(args = []) {
  const child = spawn(process.execPath, [main, ...args], { stdio: ['ignore', 'pipe', 'inherit'] })
  const lines = createInterface({ input: child.stdout })
  const exited = once(child, 'exit').then(([code]) => {
    throw new Error(`the server ended with ${code} before it was ready`)
  })
  const ready = (async () => {
    for await (const line of lines) {
      const m = /^vexmo ready (.*)$/.exec(line)
      if (m) return JSON.parse(m[1])
    }
    throw new Error('the server closed its output before it was ready')
  })()
  const ports = await Promise.race([ready, exited])
  exited.catch(() => {})
  return {
    http: `http://127.0.0.1:${ports.http}`,
    control: `http://127.0.0.1:${ports.control}`,
    async stop() {
      const gone = once(child, 'exit')
      child.kill('SIGTERM')
      await gone
    },
  }
}

/** A control request: POST with a body, GET without; answers the JSON, throws on an error. */
export async function control(server, name, body) {
  const r = await fetch(`${server.control}/control/${name}`, {
    method: body === undefined ? 'GET' : 'POST',
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  const value = await r.json()
  if (!r.ok) throw new Error(`control ${name}: ${value.error}`)
  return value
}

/** An element as {tag, attrs, element}. */
const view = (element) => ({ tag: element.tagName, attrs: attributesOf(element), element })

export class Client {
  constructor(server) {
    this.server = server
    this.ack = 0
    this.requests = 0
    this.pushed = []
  }

  async login(user, password = `${user}-secret`) {
    const q = new URLSearchParams({ userName: user, password })
    const text = await (await fetch(`${this.server.http}/VEXMOLogin/?${q}`)).text()
    const session = childElements(parse(text).documentElement).find((e) => e.tagName === 'session')
    if (!session) throw new Error(`sign-in of ${user} failed: ${text}`)
    this.id = session.getAttribute('urlID')
    return this
  }

  /** Sends one request; answers its elements, or throws the errorText. */
  async op(name, attrs = {}, inner = '') {
    this.requests += 1
    const id = `req_${this.requests}`
    let element = `<${name}`
    for (const [k, v] of Object.entries(attrs))
      element += ` ${k}="${String(v).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;')}"`
    element += ` id="${id}">${inner}</${name}>`
    const r = await fetch(`${this.server.http}/Session/${this.id}/sync`, {
      method: 'POST',
      headers: { 'Content-Type': 'text/xml' },
      body: `<VEXMO>${element}</VEXMO>`,
    })
    if (!r.ok) throw new Error(`HTTP ${r.status}`)
    const answer = childElements(parse(await r.text()).documentElement).map(view)
    this.pushed.push(...answer.filter((e) => e.attrs.id === undefined))
    const failed = answer.find((e) => e.attrs.id === id && e.attrs.errorText !== undefined)
    if (failed) throw new Error(failed.attrs.errorText)
    return answer.filter((e) => e.attrs.id === id && e.tag !== 'response')
  }

  /** Polls until `test` matches a pushed element; answers the elements pushed up to it. */
  async waitFor(test) {
    for (;;) {
      const hit = this.pushed.findIndex(test)
      if (hit >= 0) return this.pushed.splice(0, hit + 1)
      const r = await fetch(`${this.server.http}/Session/${this.id}/?ackSeq=${this.ack}&maxWait=20`)
      const root = parse(await r.text()).documentElement
      this.ack = Number(root.getAttribute('respSeq') ?? this.ack)
      this.pushed.push(...childElements(root).map(view))
    }
  }
}

/** The text of an element's first child of that name ('' when none). */
export function field(element, tag) {
  const c = childElements(element).find((e) => e.tagName === tag)
  return c?.textContent ?? ''
}
