// The mail side's HTTP routes besides the sync requests: raw messages by MIME URL, the hub's mail
// operations, and the control commands tests use to change mail behind the page.
import { announce, LOCKED_MAILBOX } from './ops.mjs'
import { buildMime, header, parseMime } from './mime.mjs'
import { specialMime } from './specialMail.mjs'
import {
  appendMessage,
  mailOf,
  mailSettings,
  newMailbox,
  nextMessageId,
  removeMessage,
  resolveMailbox,
  setFlags,
} from './store.mjs'
import { areaControl } from '../src/areaControl.mjs'

/** "/Session/<id>/MIME/<handle>/<uid>-*-B/raw.eml": the stored text, or null for other paths. */
export function rawMessage(session, rest) {
  const m = /^MIME\/([^/]+)\/(\d+)-[^/]*\/raw\.eml$/.exec(rest)
  if (!m) return null
  const view = session.mailHandles?.get(decodeURIComponent(m[1]))
  return view?.mailbox.messages.get(Number(m[2]))?.mime ?? ''
}

function findPart(node, id) {
  if (node.partId === id) return node
  for (const p of node.parts) {
    const hit = findPart(p, id)
    if (hit) return hit
  }
  if (node.type === 'message' && node.subtype === 'rfc822' && id.startsWith(`${node.partId}.`))
    return findPart(parseMime(node.text, node.partId), id)
  return null
}

/** "/Session/<id>/MIME/<folder>-MM-1/<uid>-<partId>-B/<name>": one part's bytes and type, or null
 * for other paths. The folder is the mailbox path (or an open view's handle). */
export function mimePart(world, session, rest) {
  const m = /^MIME\/(.+)-MM-1\/(\d+)-([\d.]+)-B\/[^/]*$/.exec(rest)
  if (!m) return null
  const path = decodeURIComponent(m[1])
  const mailbox =
    session.mailHandles?.get(path)?.mailbox ?? resolveMailbox(world, session.user, path)?.mailbox
  const message = mailbox?.messages.get(Number(m[2]))
  const node = message ? findPart(parseMime(message.mime), m[3]) : null
  if (!node) return { status: 404, type: 'text/plain', body: '' }
  const encoding = header(node.headers, 'Content-Transfer-Encoding').toLowerCase()
  const body =
    encoding === 'base64'
      ? Buffer.from(node.raw.replace(/\s+/g, ''), 'base64')
      : Buffer.from(node.text, 'utf8')
  return { status: 200, type: `${node.type}/${node.subtype}`, body }
}

function words(text) {
  return [...new Set(text.toLowerCase().match(/[\p{L}\p{N}]{3,}/gu) ?? [])].join(' ')
}

function textOfMime(node) {
  if (node.parts.length) return node.parts.map(textOfMime).join(' ')
  return node.type === 'text' ? node.text.replace(/<[^>]*>/g, ' ') : ''
}

function hubRow(mailbox, message) {
  const root = parseMime(message.mime)
  return {
    mailbox: mailbox.path,
    uid: message.uid,
    date: message.date,
    subject: message.fields.subject,
    sender: message.fields.from,
    recipient: message.fields.to,
    cc: message.fields.cc,
    body_keywords: words(textOfMime(root)),
    attachment_names: '',
    attachment_content_keywords: '',
    flags: message.flags.join(','),
    size: message.size,
    attachments: [],
  }
}

function pushHub(session, kind, payload) {
  const seq = session.hub.nextSeq
  session.hub.nextSeq += 1
  session.hub.events.push({ seq, kind, payload })
}

/** The hub's "mail/sync-request" and "mail/declare-known"; null for other operations. */
export function mailHub(world, session, operation, request) {
  if (operation === 'mail/declare-known') {
    session.mailKnown ??= []
    session.mailKnown.push(...(request.rows ?? []))
    return { ok: true }
  }
  if (operation !== 'mail/sync-request') return null
  const hit = resolveMailbox(world, session.user, request.mailbox ?? '')
  if (!hit) return { ok: false, error: 'unknown mailbox' }
  if (hit.mailbox.encrypted && !session.smimeUnlocked) return { ok: false, error: LOCKED_MAILBOX }
  const known = new Set((request.knownUIDs ?? []).map(Number))
  const messages = [...hit.mailbox.messages.values()].sort((a, b) => b.date - a.date)
  const missing = messages.filter((m) => !known.has(m.uid))
  const stale = [...known].filter((uid) => !hit.mailbox.messages.has(uid))
  const offset = Number(request.offset ?? 0)
  const limit = Number(request.limit ?? 200)
  const page = missing.slice(offset, offset + limit)
  const more = missing.length > offset + limit
  if (page.length) {
    pushHub(session, 'mailAdded', {
      rows: page.map((m) => hubRow(hit.mailbox, m)),
      syncMailbox: request.mailbox,
    })
  }
  pushHub(session, 'mailSyncComplete', {
    mailbox: request.mailbox,
    staleClientUIDs: offset === 0 ? stale : [],
    rowsSent: page.length,
    more,
    nextOffset: offset + page.length,
    totalMissing: missing.length,
  })
  session.push('<sessionDataModified/>')
  return { ok: true, rowsSent: page.length, totalMissing: missing.length, more }
}

function userOf(world, name) {
  const user = world.users.get(name)
  if (!user) throw new Error('no such user')
  return user
}

function mailboxFor(world, spec) {
  const user = userOf(world, spec.user)
  const mailbox = mailOf(world, user).mailboxes.get(spec.mailbox ?? 'INBOX')
  if (!mailbox) throw new Error('no such mailbox')
  return { user, mailbox }
}

function messageMime(world, m) {
  return (
    m.mime ??
    buildMime({
      from: m.from ?? 'Carol Chen <carol@example.test>',
      to: m.to ?? 'alice@example.test',
      cc: m.cc,
      subject: m.subject ?? 'Hello',
      text: m.text ?? '',
      html: m.html,
      date: m.date,
      messageId: nextMessageId(world),
    })
  )
}

const commands = {
  // {user, mailbox = INBOX, messages: [{from, to, subject, text, html, date, flags, mime}], quiet}
  deliver(world, spec) {
    const { user, mailbox } = mailboxFor(world, spec)
    const uids = []
    for (const m of spec.messages ?? []) {
      const message = appendMessage(world, user, mailbox, {
        mime: messageMime(world, m),
        flags: m.flags ?? [],
        date: m.date,
      })
      uids.push(message.uid)
      if (!spec.quiet) announce(world, user, mailbox, { mode: 'added', message })
    }
    return { uids }
  },
  // {user, mailbox}: an empty mailbox of that path, unless it exists
  mailbox(world, spec) {
    const mail = mailOf(world, userOf(world, spec.user))
    if (!mail.mailboxes.has(spec.mailbox))
      mail.mailboxes.set(spec.mailbox, newMailbox(world, spec.mailbox))
    return {}
  },
  // {user, mailbox, count, newest = now, step = 60000 ms, subject = "Message"}: no reports
  seed(world, spec) {
    const { user, mailbox } = mailboxFor(world, spec)
    const newest = spec.newest ?? Date.now()
    const step = spec.step ?? 60000
    for (let i = spec.count - 1; i >= 0; i -= 1) {
      const date = newest - i * step
      const n = spec.count - i
      const id = nextMessageId(world)
      const mime =
        `From: Sender ${n} <sender${n}@example.test>\r\nTo: ${user.name}@example.test\r\n` +
        `Subject: ${spec.subject ?? 'Message'} ${n}\r\nMessage-ID: <${id}>\r\n` +
        `Date: ${new Date(date).toUTCString()}\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nBody ${n}`
      appendMessage(world, user, mailbox, { mime, flags: [], date })
    }
    return { count: mailbox.messages.size }
  },
  // {user, mailbox = INBOX, kinds: [...]}: the special messages of specialMail.mjs, announced
  special(world, spec) {
    const { user, mailbox } = mailboxFor(world, spec)
    const uids = []
    for (const kind of spec.kinds ?? []) {
      const message = appendMessage(world, user, mailbox, {
        mime: specialMime(world, kind),
        flags: [],
      })
      announce(world, user, mailbox, { mode: 'added', message })
      uids.push(message.uid)
    }
    return { uids }
  },
  // {user, mailbox}: an encrypted mailbox (made when missing), locked until SMIMEUnlock
  encrypted(world, spec) {
    const mail = mailOf(world, userOf(world, spec.user))
    if (!mail.mailboxes.has(spec.mailbox))
      mail.mailboxes.set(spec.mailbox, newMailbox(world, spec.mailbox))
    mail.mailboxes.get(spec.mailbox).encrypted = true
    return {}
  },
  // {user, mailbox, uid, flags}
  flags(world, spec) {
    const { user, mailbox } = mailboxFor(world, spec)
    const message = mailbox.messages.get(Number(spec.uid))
    if (!message) throw new Error('no such message')
    setFlags(mailbox, message, spec.flags)
    announce(world, user, mailbox, { mode: 'updated', message })
    return {}
  },
  // {user, mailbox, uids}
  expunge(world, spec) {
    const { user, mailbox } = mailboxFor(world, spec)
    for (const uid of spec.uids) {
      if (removeMessage(mailbox, Number(uid)))
        announce(world, user, mailbox, { mode: 'removed', uid })
    }
    return {}
  },
  // {user, mailbox}: a new UID validity; every sync id of the mailbox is forgotten
  uidvalidity(world, spec) {
    const { mailbox } = mailboxFor(world, spec)
    mailbox.uidValidity += 1000
    mailbox.epoch += 1
    return { uidValidity: mailbox.uidValidity }
  },
  // {user, mailbox}
  'forget-sync'(world, spec) {
    const { mailbox } = mailboxFor(world, spec)
    mailbox.epoch += 1
    return {}
  },
  // {ops: [...], on = true}: answer "unknown VEXMO command" to these requests
  unknown(world, spec) {
    const s = mailSettings(world)
    for (const op of spec.ops ?? []) {
      if (spec.on === false) s.unknownOps.delete(op)
      else s.unknownOps.add(op)
    }
    return { unknown: [...s.unknownOps] }
  },
  // {user, mailbox?, ms, count = 1}: the user's next folderOpen requests (of that mailbox, else of
  // any) answer `ms` later; `ms` 0 drops the user's delays
  'delay-open'(world, spec) {
    userOf(world, spec.user)
    const s = mailSettings(world)
    s.openDelays = s.openDelays.filter((r) => spec.ms || r.user !== spec.user)
    if (spec.ms) {
      s.openDelays.push({
        user: spec.user,
        mailbox: spec.mailbox,
        ms: spec.ms,
        count: spec.count ?? 1,
      })
    }
    return { delays: s.openDelays.length }
  },
  // {op, n, error?}: the n-th page of a bulk request from now fails
  'fail-page'(world, spec) {
    mailSettings(world).failPages.push({ op: spec.op, n: spec.n, error: spec.error })
    return {}
  },
}

const queries = {
  // ?user&mailbox: the stored messages
  state(world, url) {
    const { mailbox } = mailboxFor(world, {
      user: url.searchParams.get('user'),
      mailbox: url.searchParams.get('mailbox') ?? 'INBOX',
    })
    return {
      uidValidity: mailbox.uidValidity,
      messages: [...mailbox.messages.values()].map((m) => ({
        uid: m.uid,
        flags: m.flags,
        subject: m.fields.subject,
        mime: m.mime,
      })),
    }
  },
  submissions: (world) => world.mailSubmissions ?? [],
  mailboxes(world, url) {
    return [...mailOf(world, userOf(world, url.searchParams.get('user'))).mailboxes.keys()]
  },
}

/** Handles "/control/mail/<name>"; false for other paths. */
export const handleMailControl = areaControl('mail', commands, queries)
