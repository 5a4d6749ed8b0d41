// Which stored messages a search query of the multi-mailbox search finds.
import { resolveMailbox } from '../mail/store.mjs'
import { mailMailboxes } from './mailDb.mjs'
import { messageText } from './messageText.mjs'

const lower = (t) => String(t ?? '').toLowerCase()

// "#T05-03-2026_00:00:00" in the server's local time.
function serverDate(text) {
  const m = /^#T(\d{2})-(\d{2})-(\d{4})_(\d{2}):(\d{2}):(\d{2})$/.exec(text.trim())
  if (!m) return null
  const [, d, mo, y, h, mi, s] = m.map(Number)
  return new Date(y, mo - 1, d, h, mi, s).getTime()
}

function flagTest(filter) {
  const wanted = filter
    .split(',')
    .map((f) => f.trim())
    .filter(Boolean)
  return (message) =>
    wanted.every((f) =>
      f.startsWith('!')
        ? !message.flags.includes(f.slice(1))
        : message.flags.includes(f) ||
          (f === '$HasAttachment' && messageText(message).attachments.length > 0),
    )
}

function textTest(field, filter) {
  const words = lower(filter).split(/\s+/).filter(Boolean)
  const fieldText = {
    Subject: (m) => m.fields.subject,
    From: (m) => m.fields.from,
    To: (m) => m.fields.to,
    Cc: (m) => m.fields.cc,
    Body: (m) => messageText(m).body,
  }[field]
  const haystack =
    fieldText ??
    ((m) =>
      [m.fields.subject, m.fields.from, m.fields.to, m.fields.cc, messageText(m).body].join(' '))
  return (message) => {
    const text = lower(haystack(message))
    return words.every((w) => text.includes(w))
  }
}

/** The test of one message for a query {filter, filterField, fromFilter, toFilter}. */
export function queryTest(query) {
  const filter = String(query.filter ?? '')
  const field = String(query.filterField ?? '')
  let test
  if (field === 'FLAGS') test = flagTest(filter)
  else if (field === 'Date') {
    const [from, to] = filter.split('~').map(serverDate)
    test = (m) => from !== null && to !== null && m.date >= from && m.date <= to
  } else if (field === 'Attachment') {
    const parts = filter
      .split(',')
      .map((p) => lower(p).trim())
      .filter(Boolean)
    test = (m) =>
      messageText(m).attachments.some((a) =>
        parts.some((p) => lower(a.extension) === p || lower(a.filename).includes(p)),
      )
  } else if (field === 'AttachmentContent') {
    test = (m) => messageText(m).attachments.some((a) => lower(a.content).includes(lower(filter)))
  } else test = textTest(field, filter)
  const from = lower(query.fromFilter)
  const to = lower(query.toFilter)
  return (m) =>
    test(m) &&
    (!from || lower(m.fields.from).includes(from)) &&
    (!to || lower(m.fields.to).includes(to))
}

/** The mailboxes a query names: every mail mailbox for "$AllMail", else those that exist, each
 * with the path the page used. */
export function queryMailboxes(world, user, names) {
  const list = Array.isArray(names) ? names.map(String) : ['$AllMail']
  if (list.includes('$AllMail'))
    return mailMailboxes(world, user).map((mailbox) => ({ path: mailbox.path, mailbox }))
  return list
    .map((path) => ({ path, hit: resolveMailbox(world, user, path) }))
    .filter((e) => e.hit)
    .map((e) => ({ path: e.path, mailbox: e.hit.mailbox }))
}
