// The server under test for the server's own tests: one process per test file on free loopback
// ports (plain HTTP and control), with helpers to sign in, send requests and steer the control.
import { spawn } from 'node:child_process'
import { once } from 'node:events'
import { fileURLToPath } from 'node:url'
import { attributesOf, childElements, parse } from '../src/xml.mjs'

const main = fileURLToPath(new URL('../src/main.mjs', import.meta.url))

export async function startServer(args = []) {
  const child = spawn(process.execPath, [main, ...args], { stdio: ['ignore', 'pipe', 'inherit'] })
  let out = ''
  const ports = await new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      out += chunk
      const m = /^vexmo ready (.*)$/m.exec(out)
      if (m) resolve(JSON.parse(m[1]))
    })
    child.once('exit', (code) => reject(new Error(`server exited with ${code}: ${out}`)))
  })
  const base = `http://127.0.0.1:${ports.http}`
  const controlBase = `http://127.0.0.1:${ports.control}`
  const control = {
    async post(name, body = {}) {
      const r = await fetch(`${controlBase}/control/${name}`, {
        method: 'POST',
        body: JSON.stringify(body),
      })
      const value = await r.json()
      if (!r.ok) throw new Error(`control ${name}: ${JSON.stringify(value)}`)
      return value
    },
    async get(name, query = {}) {
      const r = await fetch(`${controlBase}/control/${name}?${new URLSearchParams(query)}`)
      const value = await r.json()
      if (!r.ok) throw new Error(`control ${name}: ${JSON.stringify(value)}`)
      return value
    },
  }
  return {
    base,
    control,
    async stop() {
      child.kill('SIGTERM')
      await once(child, 'exit')
    },
  }
}

/** An element of an answer as {tag, attrs, text, children, xml}. */
function view(node) {
  return {
    tag: node.tagName,
    attrs: attributesOf(node),
    text: node.textContent ?? '',
    children: childElements(node).map(view),
    node,
  }
}

/** A signed-in session: `request(op, attrs, inner)` answers {elements, error}. */
export async function signIn(server, user, password = `${user}-secret`) {
  const r = await fetch(
    `${server.base}/VEXMOLogin/?${new URLSearchParams({ userName: user, password })}`,
  )
  const doc = parse(await r.text())
  const session = childElements(doc.documentElement).find((e) => e.tagName === 'session')
  if (!session) throw new Error(`sign-in of ${user} failed`)
  const id = session.getAttribute('urlID')
  let counter = 0
  let seq = 0 // the long poll's acknowledged position
  const handle = {
    id,
    user,
    url: (path) => `${server.base}/Session/${id}/${path}`,
    async request(op, attrs = {}, inner = '') {
      counter += 1
      const rid = `r${counter}`
      const text = Object.entries(attrs)
        .map(([k, v]) => ` ${k}="${String(v).replace(/&/g, '&amp;').replace(/"/g, '&quot;')}"`)
        .join('')
      const answer = await fetch(`${server.base}/Session/${id}/sync`, {
        method: 'POST',
        body: `<VEXMO><${op} id="${rid}"${text}>${inner}</${op}></VEXMO>`,
      })
      const root = parse(await answer.text()).documentElement
      const all = childElements(root).map(view)
      const status = all.find((e) => e.attrs.errorText !== undefined)
      return {
        error: status ? status.attrs.errorText : null,
        elements: all.filter((e) => e.attrs.id === rid && e.attrs.errorText === undefined),
        async: all.filter((e) => e.attrs.id === undefined),
      }
    },
    /** The request's answer elements; throws with the server's error text. */
    async ok(op, attrs = {}, inner = '') {
      const a = await this.request(op, attrs, inner)
      if (a.error !== null) throw new Error(a.error)
      return a.elements
    },
    /** The error text the server answers (null when it succeeded). */
    async fails(op, attrs = {}, inner = '') {
      return (await this.request(op, attrs, inner)).error
    },
    async hub(operation, body = {}) {
      const r = await fetch(`${server.base}/sys/zelvogw.wzqk/notify/${operation}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ sessionId: id, ...body }),
      })
      return r.json()
    },
    /** The hub events not yet acknowledged, decoded as the page decodes them. */
    async hubEvents() {
      const [data] = await this.ok('getSessionData')
      const entry = data?.children.find((c) => c.attrs.key === 'events_b64')
      if (!entry) return []
      const text = entry.children[0]?.text ?? entry.text
      return JSON.parse(Buffer.from(text, 'base64').toString('utf8').replace(/\0+$/, ''))
    },
    /** Long-polls until an asynchronous element of that tag arrives (acknowledging what came
     * before); answers it. */
    async waitFor(tag) {
      for (;;) {
        const r = await fetch(`${server.base}/Session/${id}/?ackSeq=${seq}&maxWait=20`)
        const root = parse(await r.text()).documentElement
        seq = Number(root.getAttribute('respSeq') || seq)
        const hit = childElements(root)
          .map(view)
          .find((e) => e.tag === tag)
        if (hit) return { element: hit, ack: seq }
      }
    },
  }
  return handle
}
