// Event items of a calendar mailbox: each a stored message whose text/calendar part holds the
// series (or single event) and its changed instances, followed by the files sent with it. The
// item's UID is the message UID; its iCalendar UID names it to the page and in mail.
import { announce } from '../mail/ops.mjs'
import { header, parseMime } from '../mail/mime.mjs'
import { appendMessage, mailOf, nextMessageId, replaceMessage } from '../mail/store.mjs'
import { addressOfUser } from '../tasks/store.mjs'
import { el } from '../src/xml.mjs'
import { icalElement, icalText, masterOf, property, veventsOf } from './xcal.mjs'

const wrap64 = (b64) => b64.replace(/.{1,76}/g, '$&\r\n').trimEnd()

function leaves(node, out = []) {
  if (node.parts.length === 0) out.push(node)
  for (const p of node.parts) leaves(p, out)
  return out
}

/** The decoded bytes of a leaf part. */
export function partBytes(node) {
  const encoding = header(node.headers, 'Content-Transfer-Encoding').toLowerCase()
  return encoding === 'base64'
    ? Buffer.from(node.raw.replace(/\s+/g, ''), 'base64')
    : Buffer.from(node.text, 'utf8')
}

// Items read from their messages, kept while the message's text stays the same; callers change
// copies only.
const parsed = new WeakMap()

/** An item of a stored message, or null when it holds no event. */
export function itemOf(message) {
  const cached = parsed.get(message)
  if (cached?.mime === message.mime) return cached.item
  const item = readItem(message)
  parsed.set(message, { mime: message.mime, item })
  return item
}

function readItem(message) {
  const root = parseMime(message.mime)
  const all = leaves(root)
  const ical = all.find((p) => p.type === 'text' && p.subtype === 'calendar')
  if (!ical) return null
  const calendar = icalElement(ical.text)
  const master = masterOf(calendar)
  if (!master) return null
  return {
    message,
    calendar,
    vevents: veventsOf(calendar),
    master,
    uid: property(master, 'uid'),
    files: all.filter((p) => p !== ical),
  }
}

/** The event items of a mailbox, in UID order. */
export function eventItems(mailbox) {
  const out = []
  for (const message of mailbox.messages.values()) {
    const item = itemOf(message)
    if (item) out.push(item)
  }
  return out
}

export const itemByUid = (mailbox, uid) => eventItems(mailbox).find((i) => i.uid === uid) ?? null

/** A message text of a calendar (with `method`) and files [{type, name, bytes}]. */
export function eventMime(world, { from, to, subject, method, calendar, files = [], date }) {
  const head = [
    `From: ${from}`,
    `To: ${to}`,
    `Subject: ${subject}`,
    `Message-ID: <${nextMessageId(world)}>`,
    `Date: ${new Date(date ?? Date.now()).toUTCString()}`,
    'MIME-Version: 1.0',
  ]
  const calendarPart = [
    `Content-Type: text/calendar; method=${method}; charset=utf-8`,
    '',
    icalText(calendar, method),
  ]
  if (files.length === 0) return [...head, ...calendarPart].join('\r\n')
  const boundary = `cal-${nextMessageId(world).split('@')[0]}`
  const lines = [...head, `Content-Type: multipart/mixed; boundary="${boundary}"`, '']
  lines.push(`--${boundary}`, ...calendarPart)
  for (const f of files) {
    lines.push(
      `--${boundary}`,
      `Content-Type: ${f.type}; name="${f.name}"`,
      `Content-Disposition: attachment; filename="${f.name}"`,
      'Content-Transfer-Encoding: base64',
      '',
      wrap64(Buffer.from(f.bytes).toString('base64')),
    )
  }
  lines.push(`--${boundary}--`, '')
  return lines.join('\r\n')
}

/** The files of an item as they are stored with it. */
export function filesOf(item) {
  return item.files.map((p) => ({
    type: `${p.type}/${p.subtype}`,
    name: p.filename || `attachment.${p.subtype || 'bin'}`,
    bytes: partBytes(p),
  }))
}

/** Tells the sessions about a changed item: views and the owner (`announce`), open calendars
 * (`calendarReport`) and the users who subscribed to the calendar ("~owner/path"). */
export function reportChange(world, owner, mailbox, change, except = null) {
  announce(world, owner, mailbox, change, except)
  const uid = change.mode === 'removed' ? change.uid : change.message.uid
  const shared = `~${owner.name}/${mailbox.path}`
  for (const session of world.target({})) {
    if (session === except) continue
    for (const [name, open] of session.calendars ?? []) {
      if (open.mailbox === mailbox)
        session.push(el('calendarReport', { calendar: name, mode: change.mode, UID: uid }))
    }
    if (session.user !== owner && mailOf(world, session.user).subscriptions.has(shared)) {
      session.push(
        el('mailboxModified', { mailbox: shared, Messages: String(mailbox.messages.size) }),
      )
    }
  }
}

/** The message text of an item of `owner`'s calendar. */
function itemMime(world, owner, calendar, files) {
  const master = masterOf(calendar)
  return eventMime(world, {
    from: addressOfUser(owner),
    to: addressOfUser(owner),
    subject: property(master, 'summary') || 'Untitled Event',
    method: 'PUBLISH',
    calendar,
    files,
  })
}

/** Adds an item without telling anyone, as the seeds lay out a calendar. */
export function seedItem(world, owner, mailbox, calendar, files = []) {
  const mime = itemMime(world, owner, calendar, files)
  return appendMessage(world, owner, mailbox, { mime, flags: ['Seen'] })
}

/** Stores an item of a calendar: the item of the same iCalendar UID gets the new content (and
 * `files`, or keeps its own when `files` is null), else a new item is made. Answers the message. */
export function storeItem(world, owner, mailbox, calendar, files = null, except = null) {
  const existing = itemByUid(mailbox, property(masterOf(calendar), 'uid'))
  const mime = itemMime(world, owner, calendar, files ?? (existing ? filesOf(existing) : []))
  if (existing) {
    replaceMessage(mailbox, existing.message, mime)
    reportChange(world, owner, mailbox, { mode: 'updated', message: existing.message }, except)
    return existing.message
  }
  const message = appendMessage(world, owner, mailbox, { mime, flags: ['Seen'] })
  reportChange(world, owner, mailbox, { mode: 'added', message }, except)
  return message
}
