// The control side for tests, on its own loopback port: JSON in, JSON out.
import { codeAt } from './totp.mjs'
import { readJson } from './readJson.mjs'

function sessionsOf(world, spec) {
  const sessions = world.target(spec)
  if (sessions.length === 0) throw new Error('no live session matches')
  return sessions
}

const commands = {
  // {session|user, element, to: "poll" (default) | "answer"}
  inject(world, spec) {
    const sessions = sessionsOf(world, spec)
    for (const s of sessions) {
      if (spec.to === 'answer') s.answerQueue.push(spec.element)
      else s.push(spec.element)
    }
    return { sessions: sessions.map((s) => s.id) }
  },
  // {session|user, events: [{kind, payload}], form: "child" | "text", nul: count}
  hub(world, spec) {
    const sessions = sessionsOf(world, spec)
    const seqs = []
    for (const s of sessions) {
      if (spec.form) s.hub.form = spec.form
      if (spec.nul !== undefined) s.hub.nul = spec.nul
      for (const e of spec.events ?? []) {
        const seq = spec.seq ?? s.hub.nextSeq
        s.hub.nextSeq = Math.max(s.hub.nextSeq, seq + 1)
        s.hub.events.push({ seq, kind: e.kind, payload: e.payload ?? null })
        seqs.push(seq)
      }
      if (spec.announce !== false) s.push('<sessionDataModified/>')
    }
    return { seqs }
  },
  // {session|user, status: 404 | 550}
  expire(world, spec) {
    const sessions = sessionsOf(world, spec)
    for (const s of sessions) s.end(spec.status ?? 404)
    return { sessions: sessions.map((s) => s.id) }
  },
  // {session|user}: the next (or the held) poll answers <bye/>
  bye(world, spec) {
    const sessions = sessionsOf(world, spec)
    for (const s of sessions) s.bye()
    return { sessions: sessions.map((s) => s.id) }
  },
  // {path?, op?, method?, server?, status?, drop?, delay?, count = 1, name?}
  fail(world, spec) {
    world.rules.push({ ...spec, count: spec.count ?? 1 })
    return { rules: world.rules.length }
  },
  // {enabled, user?}: every request of the HTTP and HTTPS sides (or only those of the user: their
  // sign-in, their sessions' requests and hub calls) waits until the hold is lifted, as a server
  // does that is up but not answering yet
  hold(world, spec) {
    if (spec.enabled === false) return { released: world.release() }
    world.holdRequests(spec.user)
    return { held: world.held.length }
  },
  // {name, password, realName?}: adds a user with an empty mailbox, or changes a user's password
  user(world, spec) {
    if (!spec.name || typeof spec.password !== 'string') throw new Error('name and password needed')
    const known = world.users.get(spec.name)
    if (known) known.password = spec.password
    else {
      const realName = spec.realName ?? spec.name
      world.addUser({ ...spec, realName, totp: 'none', prefs: {}, files: {} })
    }
    return { name: spec.name }
  },
  // {seconds | null}
  maxwait(world, spec) {
    world.maxWaitCap = spec.seconds ?? null
    return { maxWaitCap: world.maxWaitCap }
  },
  // {enabled}
  cors(world, spec) {
    world.cors = spec.enabled !== false
    return { cors: world.cors }
  },
  // {url, responseCode, body}
  retrieve(world, spec) {
    world.retrieve.set(spec.url, {
      responseCode: spec.responseCode ?? 200,
      body: spec.body ?? '',
      requests: [],
    })
    return {}
  },
  // {user, node, value}: sets a preference node's stored XML text; no value removes it
  prefs(world, spec) {
    const user = world.users.get(spec.user)
    if (!user) throw new Error('no such user')
    if (spec.node) {
      if (spec.value === undefined) user.prefs.delete(spec.node)
      else user.prefs.set(spec.node, spec.value)
    }
    return Object.fromEntries(user.prefs)
  },
  // {user, path, content}
  file(world, spec) {
    const user = world.users.get(spec.user)
    if (!user) throw new Error('no such user')
    if (spec.content === undefined) user.files.delete(spec.path)
    else user.files.set(spec.path, spec.content)
    return {}
  },
  reset(world) {
    world.reset()
    return {}
  },
}

const queries = {
  log: (world, url) => {
    const since = Number(url.searchParams.get('since') ?? 0)
    return world.log.filter((e) => e.seq > since)
  },
  byes: (world) => world.byes,
  sessions: (world) => [...world.sessions.values()].map((s) => s.summary()),
  // ?user=NAME (its secret, or with &pending=1 the secret offered to its latest session) or
  // ?secret=BASE32; [&offset=steps]
  totp: (world, url) => {
    const user = url.searchParams.get('user')
    const offered = [...world.sessions.values()]
      .filter((s) => s.user.name === user && s.pendingSecret)
      .map((s) => s.pendingSecret)
      .pop()
    const secret =
      url.searchParams.get('secret') ??
      (url.searchParams.get('pending') ? offered : world.users.get(user)?.totpSecret)
    if (!secret) throw new Error('no secret')
    const offset = Number(url.searchParams.get('offset') ?? 0)
    return { code: codeAt(secret, Date.now() + offset * 30000) }
  },
  users: (world) =>
    [...world.users.values()].map((u) => ({
      name: u.name,
      password: u.password,
      realName: u.realName,
      totp: u.totpSecret !== null,
      presence: u.presence,
    })),
  retrieved: (world, url) => world.retrieve.get(url.searchParams.get('url'))?.requests ?? [],
}

export async function handleControl(world, req, res) {
  const url = new URL(req.url, 'http://localhost')
  const name = url.pathname.replace(/^\/control\//, '')
  const send = (status, value) => {
    res.writeHead(status, { 'Content-Type': 'application/json' })
    res.end(JSON.stringify(value))
  }
  try {
    if (req.method === 'GET' && queries[name]) return send(200, queries[name](world, url))
    if (req.method === 'POST' && commands[name]) {
      return send(200, commands[name](world, await readJson(req)))
    }
    return send(404, { error: `unknown control ${req.method} ${name}` })
  } catch (err) {
    return send(400, { error: err.message })
  }
}
