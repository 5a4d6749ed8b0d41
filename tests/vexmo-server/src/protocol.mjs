// The protocol's HTTP side: sign-in, session requests, long poll, files, hub.
import { attributesOf, childElements, el, innerXml, parse } from './xml.mjs'
import { operations, VexmoError } from './ops/registry.mjs'
import './ops/session.mjs'
import './ops/totp.mjs'
import './ops/prefs.mjs'
import './ops/tasks.mjs'
import { mailHub, mimePart, rawMessage } from '../mail/index.mjs'
import { mailIndexFile } from '../search/index.mjs'
import { contactsIndexFile } from '../contacts/index.mjs'
import { movesRoute } from '../moves/routes.mjs'
import { formatRoute } from '../notes/format.mjs'
import { filesHub, officeRoute, publicRoute, sessionFilesRoute } from '../files/index.mjs'
// after the files side: the chat answers the IM logs' file requests and hands others to it
import { sessionAdminRoute } from '../chat/index.mjs'
import { certificateRoute } from '../settings/index.mjs'
import { calendarPart } from '../calendar/index.mjs'

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = []
    req.on('data', (c) => chunks.push(c))
    req.on('end', () => resolve(Buffer.concat(chunks)))
    req.on('error', reject)
  })
}

function corsHeaders(world, req) {
  const origin = req.headers.origin
  if (!world.cors || !origin) return {}
  return {
    'Access-Control-Allow-Origin': origin,
    'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
    'Access-Control-Allow-Headers': 'Content-Type',
    'Access-Control-Max-Age': '0',
    Vary: 'Origin',
  }
}

function operationNames(text) {
  try {
    return childElements(parse(text).documentElement).map((e) => e.tagName)
  } catch {
    return []
  }
}

async function login(world, url, reply) {
  const params = url.searchParams
  const user = world.users.get(params.get('userName') ?? '')
  if (!user || user.password !== params.get('password')) {
    return reply(
      200,
      el('VEXMOLogin', {}, el('response', { errorText: 'Invalid user name or password' })),
    )
  }
  const session = world.newSession(user, !user.totpRequired)
  const methods = user.totpRequired
    ? el(
        'x2auth',
        {},
        el(
          'subKey',
          { key: 'totp' },
          el('subKey', { key: 'humanTag' }, 'TOTP') +
            el('subKey', { key: 'humanName' }, 'Authenticator app'),
        ),
      )
    : ''
  const record = el('session', {
    urlID: session.id,
    userName: user.name,
    realName: user.realName,
    x2auth: user.totpRequired ? '1' : '0',
    changePassword: '0',
  })
  return reply(200, el('VEXMOLogin', {}, record + methods), {
    'Set-Cookie': `PelmorixWebUser=${session.id}; Path=/; SameSite=Lax`,
  })
}

async function sync(world, session, text, reply) {
  let doc
  try {
    doc = parse(text)
  } catch (err) {
    return reply(400, el('VEXMO', {}, el('response', { errorText: err.message })))
  }
  let out = session.answerQueue.splice(0).join('')
  for (const element of childElements(doc.documentElement)) {
    const attrs = attributesOf(element)
    const id = attrs.id
    const entry = operations.get(element.tagName)
    try {
      if (!entry) throw new VexmoError('unknown VEXMO command')
      if (!session.verified && !entry.beforeSecondFactor) {
        throw new VexmoError('Second factor required')
      }
      const result = await entry.handler({
        world,
        session,
        user: session.user,
        element,
        attrs,
        id,
        body: innerXml(element),
        source: text,
      })
      out += result || el('response', { id })
    } catch (err) {
      if (!(err instanceof VexmoError)) console.error('[vexmo] handler failed:', err)
      out += el('response', { id, errorText: err.message || 'internal error' })
    }
  }
  return reply(200, `<VEXMO>${out}</VEXMO>`)
}

function poll(world, session, url, res, reply) {
  const ack = Number.parseInt(url.searchParams.get('ackSeq') ?? '0', 10) || 0
  const asked = Number.parseInt(url.searchParams.get('maxWait') ?? '20', 10)
  const wait = Math.max(0, Math.min(Number.isNaN(asked) ? 20 : asked, world.maxWaitCap ?? 60))
  session.acknowledge(ack)
  session.release(ack)
  const ready = session.answer()
  if (ready !== null) return reply(200, ready)
  const timer = setTimeout(() => {
    session.held = null
    reply(200, `<VEXMO respSeq="${ack}"/>`)
  }, wait * 1000)
  const held = { respond: reply, timer }
  session.held = held
  res.on('close', () => {
    if (session.held === held) {
      clearTimeout(timer)
      session.held = null
    }
  })
  return undefined
}

async function hub(world, operation, body, reply) {
  let request
  try {
    request = JSON.parse(body || '{}')
  } catch {
    return reply(400, JSON.stringify({ ok: false, error: 'not JSON' }), {}, 'application/json')
  }
  const session = world.sessions.get(request.sessionId)
  const json = (value) => reply(200, JSON.stringify(value), {}, 'application/json')
  if (!session || session.ended) return json({ ok: false, error: 'unknown session' })
  if (operation === 'register') {
    if (request.account !== session.user.name) return json({ ok: false, error: 'wrong account' })
    session.hub.registered = true
    return json({ ok: true, startSeq: session.hub.nextSeq })
  }
  if (operation === 'ack') {
    const upTo = Number(request.upToSeq) || 0
    session.hub.acked = Math.max(session.hub.acked, upTo)
    session.hub.events = session.hub.events.filter((e) => e.seq > session.hub.acked)
    return json({ ok: true })
  }
  const mail = mailHub(world, session, operation, request)
  if (mail) return json(mail)
  const files = filesHub(world, session, operation, request)
  if (files) return json(files)
  if (operation === 'unregister') {
    session.hub.registered = false
    return json({ ok: true })
  }
  return json({ ok: true, operation })
}

/** The user a request speaks for: the sign-in's, the session's or the hub call's; else null. */
function requestUser(world, url, sessionMatch, body) {
  if (url.pathname.startsWith('/VEXMOLogin')) return url.searchParams.get('userName')
  let id = sessionMatch?.[1]
  if (!id && url.pathname.startsWith('/sys/zelvogw.wzqk/notify/')) {
    try {
      id = JSON.parse(body).sessionId
    } catch {
      return null
    }
  }
  return world.sessions.get(id)?.user.name ?? null
}

/** Handles one request of the HTTP or HTTPS side; `server` names which one. */
export async function handle(world, server, req, res) {
  const url = new URL(req.url, 'http://localhost')
  const bodyBytes = await readBody(req)
  const body = bodyBytes.toString('utf8')
  const ops = req.method === 'POST' && url.pathname.endsWith('/sync') ? operationNames(body) : []
  const sessionMatch = /^\/Session\/([^/]+)\/(.*)$/.exec(url.pathname)
  const entry = world.record({
    server,
    method: req.method,
    path: url.pathname,
    query: [...url.searchParams.entries()],
    ops,
    body: body.length > 4000 ? `${body.slice(0, 4000)}…` : body,
    session: sessionMatch?.[1] ?? null,
    origin: req.headers.origin ?? null,
    userAgent: req.headers['user-agent'] ?? null,
    cookie: req.headers.cookie ?? null,
  })
  if (world.holds(requestUser(world, url, sessionMatch, body))) {
    entry.held = true
    await world.passHold()
  }
  const cors = corsHeaders(world, req)
  const reply = (status, text, headers = {}, type = 'text/xml; charset=utf-8') => {
    entry.status = status
    if (res.writableEnded || res.destroyed) return
    res.writeHead(status, {
      'Content-Type': type,
      'Cache-Control': 'no-store',
      ...cors,
      ...headers,
    })
    res.end(text)
  }
  if (req.method === 'OPTIONS') return reply(204, '')

  const rule = world.takeRule({ path: url.pathname, ops, method: req.method, server })
  if (rule) {
    entry.rule = rule.name ?? true
    if (rule.delay) await new Promise((r) => setTimeout(r, rule.delay))
    if (rule.drop) {
      entry.status = 'dropped'
      req.socket.destroy()
      return undefined
    }
    if (rule.status) return reply(rule.status, rule.body ?? '')
  }

  if (url.pathname === '/VEXMOLogin/' || url.pathname === '/VEXMOLogin') {
    return login(world, url, reply)
  }
  const hubMatch = /^\/sys\/zelvogw\.wzqk\/notify\/(.+)$/.exec(url.pathname)
  if (hubMatch && req.method === 'POST') return hub(world, hubMatch[1], body, reply)
  const open =
    publicRoute(world, url, req.method, bodyBytes) ?? officeRoute(world, url, req.method, body)
  if (open) return reply(open.status, open.body, {}, open.type)
  const admin = sessionAdminRoute(world, url, req.method, body)
  if (admin) return reply(admin.status, admin.body, {}, admin.type)
  if (!sessionMatch) return reply(404, '')
  const session = world.sessions.get(sessionMatch[1])
  if (!session) return reply(404, '')
  if (session.ended) return reply(session.endStatus, '')
  entry.user = session.user.name
  const rest = sessionMatch[2]
  if (rest === 'sync' && req.method === 'POST') return sync(world, session, body, reply)
  if (rest === '' && req.method === 'GET') return poll(world, session, url, res, reply)
  const cert = req.method === 'GET' ? certificateRoute(world, session, rest, url) : null
  if (cert) return reply(cert.status, cert.body, cert.headers, cert.type)
  const calendarFile = req.method === 'GET' ? calendarPart(session, rest) : null
  if (calendarFile) return reply(calendarFile.status, calendarFile.body, {}, calendarFile.type)
  const moved = req.method === 'GET' ? movesRoute(world, session, rest) : null
  if (moved) return reply(moved.status, moved.body, {}, moved.type)
  const raw = req.method === 'GET' ? rawMessage(session, rest) : null
  if (raw !== null) return reply(200, raw, {}, 'message/rfc822')
  const part = req.method === 'GET' ? mimePart(world, session, rest) : null
  if (part !== null) return reply(part.status, part.body, {}, part.type)
  const index = req.method === 'GET' ? mailIndexFile(world, session, rest) : null
  if (index !== null) return reply(200, index, {}, 'application/octet-stream')
  const contacts = req.method === 'GET' ? contactsIndexFile(world, session, rest) : null
  if (contacts !== null) return reply(200, contacts, {}, 'application/octet-stream')
  const formatted = req.method === 'GET' ? formatRoute(session, rest) : null
  if (formatted) return reply(formatted.status, formatted.body, {}, formatted.type)
  const stored = sessionFilesRoute(world, session, rest, req.method, bodyBytes)
  if (stored) return reply(stored.status, stored.body, stored.headers ?? {}, stored.type)
  return reply(404, '')
}
