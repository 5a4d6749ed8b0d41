// The mail requests of the protocol: mailboxes, folder views, messages, the change log.
import { child, childElements, el, esc, textOf } from '../src/xml.mjs'
import { register, VexmoError } from '../src/ops/registry.mjs'
import { emailXml } from './mime.mjs'
import {
  DOMAIN,
  appendMessage,
  changesSince,
  compactDate,
  mailOf,
  mailSettings,
  removeMessage,
  resolveMailbox,
  setFlags,
  syncIdOf,
  syncPosition,
  unseenOf,
} from './store.mjs'
import { deliverSubmitted } from './delivery.mjs'
import { sharedListing } from './acl.mjs'
import { appendEmail, emailOf, submitEmail } from '../compose/ops.mjs'

/** An encrypted mailbox opens only once the session's S/MIME key is unlocked. */
export const LOCKED_MAILBOX = 'encrypted mailbox: unlock your key first'

function mailOp(name, handler) {
  register(name, (ctx) => {
    if (mailSettings(ctx.world).unknownOps.has(name)) throw new VexmoError('unknown VEXMO command')
    return handler(ctx)
  })
}

function handlesOf(session) {
  session.mailHandles ??= new Map()
  return session.mailHandles
}

function need(world, user, path) {
  const hit = resolveMailbox(world, user, path ?? '')
  if (!hit) throw new VexmoError(`unknown mailbox ${path}`)
  return hit
}

function openView(session, handle) {
  const view = handlesOf(session).get(handle ?? '')
  if (!view) throw new VexmoError('folder has not been opened')
  return view
}

function uidsOf(element) {
  return childElements(element)
    .filter((c) => c.tagName === 'UID')
    .map((c) => Number(textOf(c)))
}

/** The summary children of a message, as the folder requests answer them. */
export function summaryInner(message) {
  const f = message.fields
  return (
    el('FLAGS', {}, esc(message.flags.join(','))) +
    el('E-From', {}, esc(f.from)) +
    el('E-To', {}, esc(f.to)) +
    (f.cc ? el('E-Cc', {}, esc(f.cc)) : '') +
    el('Subject', {}, esc(f.subject)) +
    (f.telnum ? el('X-Telnum', {}, esc(f.telnum)) : '') +
    (f.organization ? el('Organization', {}, esc(f.organization)) : '') +
    el('INTERNALDATE', {}, compactDate(message.date)) +
    el('SIZE', {}, String(message.size)) +
    el('Content-Type', {}, esc(f.contentType)) +
    el('Message-ID', {}, esc(f.messageId))
  )
}

/** Tells every live session about a change: reports to the views open on the mailbox and
 * mailboxModified to the owner's sessions; `except` is the session that made the change. */
export function announce(world, owner, mailbox, change = null, except = null) {
  for (const session of world.target({})) {
    if (session === except) continue
    for (const [handle, view] of handlesOf(session)) {
      if (view.mailbox !== mailbox) continue
      if (change?.mode === 'added') {
        session.push(
          el(
            'folderReport',
            { folder: handle, mode: 'added', UID: change.message.uid },
            summaryInner(change.message),
          ),
        )
      } else if (change?.mode === 'updated') {
        session.push(
          el(
            'folderReport',
            { folder: handle, mode: 'updated', UID: change.message.uid },
            el('FLAGS', {}, esc(change.message.flags.join(','))),
          ),
        )
      } else if (change?.mode === 'removed') {
        session.push(el('folderReport', { folder: handle, mode: 'removed', UID: change.uid }))
      } else session.push(el('folderReport', { folder: handle, mode: 'notify' }))
    }
    if (session.user === owner) {
      session.push(
        el('mailboxModified', {
          mailbox: mailbox.path,
          Messages: String(mailbox.messages.size),
          Unseen: String(unseenOf(mailbox)),
        }),
      )
    }
  }
}

function mailboxEntry(id, path, mailbox) {
  return el('mailbox', {
    id,
    mailbox: path,
    mailboxClass: mailbox.mailboxClass,
    Class: mailbox.mailboxClass,
    Messages: String(mailbox.messages.size),
    Unseen: String(unseenOf(mailbox)),
    ...(mailbox.encrypted ? { encrypted: 'yes' } : {}),
  })
}

function matches(filter, path) {
  const re = new RegExp(
    `^${filter
      .replace(/[.+?^${}()|[\]\\]/g, '\\$&')
      .replace(/\*/g, '.*')
      .replace(/%/g, '[^/]*')}$`,
  )
  return re.test(path)
}

mailOp('mailboxList', ({ world, user, attrs, id }) => {
  const filter = attrs.filter ?? '*'
  const shared = sharedListing(world, user, filter, attrs.mailboxClass, (path, mailbox) =>
    mailboxEntry(id, path, mailbox),
  )
  if (shared !== null) return shared
  if (filter.startsWith('~')) {
    const hit = resolveMailbox(world, user, filter)
    if (!hit) throw new VexmoError(`unknown mailbox ${filter}`)
    return mailboxEntry(id, filter, hit.mailbox)
  }
  let out = ''
  for (const [path, mailbox] of mailOf(world, user).mailboxes) {
    if (attrs.mailboxClass && mailbox.mailboxClass !== attrs.mailboxClass) continue
    if (matches(filter, path)) out += mailboxEntry(id, path, mailbox)
  }
  return out
})

mailOp('mailboxSubList', ({ world, user, attrs, id }) =>
  [...mailOf(world, user).subscriptions]
    .filter((p) => !attrs.filter || matches(attrs.filter, p))
    .map((p) => el('mailboxSubscription', { id, mailbox: p }))
    .join(''),
)

/** {mailbox, mode} as attributes, or as `mailboxSubscription` elements of the body. */
mailOp('mailboxSubUpdate', ({ world, user, attrs, element }) => {
  const subs = mailOf(world, user).subscriptions
  const entries = childElements(element)
    .filter((c) => c.localName === 'mailboxSubscription')
    .map((c) => ({ mailbox: c.getAttribute('mailbox'), mode: c.getAttribute('mode') }))
  if (entries.length === 0) entries.push({ mailbox: attrs.mailbox, mode: attrs.mode })
  for (const { mailbox, mode } of entries) {
    if (!mailbox) throw new VexmoError('mailbox is missing')
    if (mode === 'remove') subs.delete(mailbox)
    else subs.add(mailbox)
  }
  return ''
})

mailOp('mailboxCreate', ({ world, user, attrs }) => {
  const mail = mailOf(world, user)
  if (mail.mailboxes.has(attrs.mailbox)) throw new VexmoError('mailbox already exists')
  const s = mailSettings(world)
  s.validityBase += 1
  mail.mailboxes.set(attrs.mailbox, {
    path: attrs.mailbox,
    mailboxClass: attrs.mailboxClass ?? '',
    uidValidity: s.validityBase,
    nextUid: 1,
    messages: new Map(),
    log: [],
    seq: 0,
    epoch: 1,
  })
  return ''
})

mailOp('mailboxRemove', ({ world, user, attrs }) => {
  const mail = mailOf(world, user)
  if (!mail.mailboxes.has(attrs.mailbox)) throw new VexmoError(`unknown mailbox ${attrs.mailbox}`)
  const deep = attrs.withChildren === 'yes' || attrs.children === 'yes'
  for (const path of [...mail.mailboxes.keys()]) {
    if (path === attrs.mailbox || (deep && path.startsWith(`${attrs.mailbox}/`)))
      mail.mailboxes.delete(path)
  }
  return ''
})

/** Renames a mailbox with the mailboxes below it. */
mailOp('mailboxRename', ({ world, user, attrs }) => {
  const mail = mailOf(world, user)
  const from = attrs.mailbox ?? ''
  const to = attrs.newMailbox ?? ''
  if (!mail.mailboxes.has(from)) throw new VexmoError(`unknown mailbox ${from}`)
  if (!to) throw new VexmoError('new mailbox name is missing')
  if (mail.mailboxes.has(to)) throw new VexmoError('mailbox already exists')
  if (from === 'INBOX') throw new VexmoError('INBOX cannot be renamed')
  if (to.startsWith(`${from}/`)) throw new VexmoError('cannot move a mailbox into itself')
  const moved = [...mail.mailboxes].filter(([p]) => p === from || p.startsWith(`${from}/`))
  for (const [path, mailbox] of moved) {
    mail.mailboxes.delete(path)
    mailbox.path = to + path.slice(from.length)
    mail.mailboxes.set(mailbox.path, mailbox)
  }
  return ''
})

mailOp('emptyMailbox', ({ world, user, attrs }) => {
  const { owner, mailbox } = need(world, user, attrs.mailbox)
  for (const uid of [...mailbox.messages.keys()]) removeMessage(mailbox, uid)
  announce(world, owner, mailbox)
  return ''
})

/** Waits as the first delay rule for this user's open of `path` says, using it up. */
async function openDelay(world, user, path) {
  const rules = mailSettings(world).openDelays
  const index = rules.findIndex((r) => r.user === user.name && (!r.mailbox || r.mailbox === path))
  if (index < 0) return
  const rule = rules[index]
  rule.count -= 1
  if (rule.count <= 0) rules.splice(index, 1)
  await new Promise((r) => setTimeout(r, rule.ms))
}

async function openFolder({ world, session, user, attrs, id }, reopen) {
  await openDelay(world, user, attrs.mailbox)
  const handles = handlesOf(session)
  if (handles.has(attrs.folder) && !reopen) throw new VexmoError('folder has already been opened')
  const { owner, mailbox } = need(world, user, attrs.mailbox)
  if (mailbox.encrypted && !session.smimeUnlocked) throw new VexmoError(LOCKED_MAILBOX)
  handles.set(attrs.folder, {
    path: attrs.mailbox,
    owner,
    mailbox,
    sortField: attrs.sortField === 'Subject' ? 'Subject' : 'date',
    // by subject A to Z, by date newest first, unless the page names the order
    sortOrder: attrs.sortOrder ?? (attrs.sortField === 'Subject' ? 'asc' : 'desc'),
    syncPos: mailbox.seq,
  })
  return el('folderReport', {
    id,
    folder: attrs.folder,
    mode: 'init',
    messages: String(mailbox.messages.size),
    unseen: String(unseenOf(mailbox)),
    UIDValidity: String(mailbox.uidValidity),
    syncID: syncIdOf(mailbox),
  })
}
mailOp('folderOpen', (ctx) => openFolder(ctx, false))
// the same, also on a handle that is open: it then shows the mailbox named now
mailOp('folderReopen', (ctx) => openFolder(ctx, true))

mailOp('folderClose', ({ session, attrs }) => {
  handlesOf(session).delete(attrs.folder)
  return ''
})

function sorted(view) {
  const byField =
    view.sortField === 'Subject'
      ? (a, b) => a.fields.subject.localeCompare(b.fields.subject, 'en', { sensitivity: 'base' })
      : (a, b) => a.date - b.date
  const list = [...view.mailbox.messages.values()].sort((a, b) => byField(a, b) || a.uid - b.uid)
  return view.sortOrder === 'asc' ? list : list.reverse()
}

mailOp('folderBrowse', ({ session, attrs, element, id }) => {
  const view = openView(session, attrs.folder)
  const index = child(element, 'index')
  const from = Number(index?.getAttribute('from') ?? 0)
  const till = Number(index?.getAttribute('till') ?? 49)
  return sorted(view)
    .slice(from, till + 1)
    .map((m, i) =>
      el(
        'folderReport',
        { id, folder: attrs.folder, index: String(from + i), UID: String(m.uid) },
        summaryInner(m),
      ),
    )
    .join('')
})

mailOp('folderRead', ({ session, attrs, id }) => {
  const view = openView(session, attrs.folder)
  const message = view.mailbox.messages.get(Number(attrs.UID))
  if (!message) throw new VexmoError('no such message')
  return el(
    'folderMessage',
    { id, folder: attrs.folder, UID: String(message.uid) },
    el('FLAGS', {}, esc(message.flags.join(','))) +
      el('SIZE', {}, String(message.size)) +
      emailXml(message.mime, { unlocked: Boolean(session.smimeUnlocked) }),
  )
})

function reportRow(tag, id, handle, uid, mode, message) {
  const atts = { id, folder: handle, mode, UID: String(uid) }
  if (mode === 'removed' || !message) return el(tag, atts)
  if (mode === 'flagsUpdated' || mode === 'attrsUpdated')
    return el(tag, atts, el('FLAGS', {}, esc(message.flags.join(','))))
  return el(tag, atts, summaryInner(message))
}

mailOp('folderSync', ({ session, attrs, id }) => {
  const view = openView(session, attrs.folder)
  const changes = changesSince(view.mailbox, view.syncPos)
  view.syncPos = view.mailbox.seq
  return changes
    .map(({ uid, mode }) =>
      reportRow(
        'folderReport',
        id,
        attrs.folder,
        uid,
        mode === 'flagsUpdated' ? 'attrsUpdated' : mode,
        view.mailbox.messages.get(uid),
      ),
    )
    .join('')
})

mailOp('mailboxSync', ({ session, attrs, id }) => {
  const view = openView(session, attrs.folder)
  const cursor = syncPosition(view.mailbox, attrs.syncID)
  if (cursor === null) throw new VexmoError('unknown mailbox sync ID')
  const limit = Math.max(1, Number(attrs.limit ?? 500))
  const date = (uid) => view.mailbox.messages.get(uid)?.date ?? Number.MAX_SAFE_INTEGER
  // newest first, so that a cut-off by date ends the paging
  const all = changesSince(view.mailbox, cursor.seq).sort(
    (a, b) => date(b.uid) - date(a.uid) || b.uid - a.uid,
  )
  const page = all.slice(cursor.offset, cursor.offset + limit)
  const more = all.length > cursor.offset + limit
  let out = page
    .map(({ uid, mode }) =>
      reportRow('mailboxSyncReport', id, attrs.folder, uid, mode, view.mailbox.messages.get(uid)),
    )
    .join('')
  // a partial page's id keeps the log position and counts the rows already sent
  const next = more
    ? `${view.mailbox.epoch}.${cursor.seq}.${cursor.offset + limit}`
    : syncIdOf(view.mailbox)
  out += el('mailboxSyncReport', { id, mode: 'info', syncID: next, hasMore: more ? 'yes' : 'no' })
  return out
})

mailOp('messageMark', ({ world, session, attrs, element }) => {
  const view = openView(session, attrs.folder)
  const raw = attrs.flags ?? ''
  const remove = attrs.mode === 'delete' || raw.startsWith('-') || raw === 'Unread'
  const flag = { Read: 'Seen', Unread: 'Seen' }[raw] ?? raw.replace(/^-/, '')
  for (const uid of uidsOf(element)) {
    const message = view.mailbox.messages.get(uid)
    if (!message) continue
    const next = remove ? message.flags.filter((f) => f !== flag) : [...message.flags, flag]
    setFlags(view.mailbox, message, next)
    announce(world, view.owner, view.mailbox, { mode: 'updated', message }, session)
  }
  return ''
})

function failPage(world, op) {
  const s = mailSettings(world)
  for (const rule of s.failPages) {
    if (rule.op !== op) continue
    rule.seen = (rule.seen ?? 0) + 1
    if (rule.seen === rule.n) throw new VexmoError(rule.error ?? 'injected bulk page failure')
  }
}

function transfer(op, move) {
  return ({ world, session, user, attrs, element, id }) => {
    failPage(world, op)
    const view = openView(session, attrs.folder)
    const { owner, mailbox: target } = need(world, user, attrs.targetMailbox)
    let out = ''
    for (const uid of uidsOf(element)) {
      const message = view.mailbox.messages.get(uid)
      if (!message) continue
      const copy = appendMessage(world, owner, target, {
        mime: message.mime,
        flags: message.flags,
        date: message.date,
      })
      if (move) removeMessage(view.mailbox, uid)
      if (attrs.report === 'uid') out += el('messageAdded', { id, UID: String(copy.uid) })
    }
    announce(world, owner, target, null, null)
    if (move) announce(world, view.owner, view.mailbox, null, session)
    return out
  }
}
mailOp('messageMove', transfer('messageMove', true))
mailOp('messageCopy', transfer('messageCopy', false))

mailOp('messageRemove', ({ world, session, attrs, element }) => {
  failPage(world, 'messageRemove')
  const view = openView(session, attrs.folder)
  for (const uid of uidsOf(element)) removeMessage(view.mailbox, uid)
  announce(world, view.owner, view.mailbox, null, session)
  return ''
})

mailOp('folderExpunge', ({ world, session, attrs, id }) => {
  const view = openView(session, attrs.folder)
  let count = 0
  for (const m of [...view.mailbox.messages.values()]) {
    if (m.flags.includes('Deleted') && removeMessage(view.mailbox, m.uid)) count += 1
  }
  announce(world, view.owner, view.mailbox, null, session)
  return el('folderExpunge', { id, expunged: String(count) })
})

mailOp('mapMessageIdsToUids', ({ session, attrs, element, id }) => {
  const view = openView(session, attrs.folder)
  const wanted = childElements(element)
    .filter((c) => c.tagName === 'messageId')
    .map((c) => textOf(c).replace(/^<|>$/g, ''))
  let inner = ''
  for (const m of view.mailbox.messages.values()) {
    if (wanted.includes(m.fields.messageId))
      inner += el('message', { messageId: m.fields.messageId, UID: String(m.uid) })
  }
  return el('mappedMessages', { id }, inner)
})

mailOp('messageAppend', (ctx) => {
  const { world, session, user, attrs, element, id } = ctx
  if (emailOf(element)) return appendEmail(ctx, emailOf(element))
  const target = attrs.mailbox ?? attrs.folder ?? ''
  const view = handlesOf(session).get(target)
  const { owner, mailbox } = view ?? need(world, user, target)
  const flags = (attrs.flags ?? '')
    .split(',')
    .map((f) => f.trim())
    .filter(Boolean)
  const message = appendMessage(world, owner, mailbox, {
    mime: textOf(element).replace(/\r?\n/g, '\r\n'),
    flags,
  })
  announce(world, owner, mailbox, { mode: 'added', message }, session)
  return el('messageAdded', { id, UID: String(message.uid) })
})

mailOp('messageSubmit', (ctx) => {
  const { world, user, element } = ctx
  if (emailOf(element)) return submitEmail(ctx, emailOf(element))
  deliverSubmitted(world, user, element.textContent ?? '')
  return ''
})

mailOp('messageRedirect', ({ world, session, user, attrs, element }) => {
  const view = openView(session, attrs.folder)
  const message = view.mailbox.messages.get(Number(attrs.UID))
  if (!message) throw new VexmoError('no such message')
  const to = childElements(element)
    .filter((c) => c.tagName === 'To')
    .map(textOf)
  deliverSubmitted(world, user, message.mime, to)
  setFlags(view.mailbox, message, [...message.flags, 'Redirected'])
  return ''
})

export { DOMAIN }
