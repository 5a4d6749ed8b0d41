// Task items of a task list: messages of a mailbox whose one part is an iCalendar text with a
// VTODO; the item's UID is the message UID. Task mail (requests, updates, replies, cancels)
// carries the same text with its method.
import { XMLSerializer } from '@xmldom/xmldom'
import { announce } from '../mail/ops.mjs'
import { parseMime } from '../mail/mime.mjs'
import { DOMAIN, appendMessage, nextMessageId, replaceMessage } from '../mail/store.mjs'
import { deliverSubmitted } from '../mail/delivery.mjs'
import { el } from '../src/xml.mjs'
import { addressOf, find, property, xcalElement, xcalText } from './ical.mjs'

const serializer = new XMLSerializer()
export const serialise = (node) => serializer.serializeToString(node)

export const addressOfUser = (user) => `${user.name}@${DOMAIN}`

/** A message of one text/calendar part. */
export function calendarMime(world, { from, to, subject, method, text, date = Date.now() }) {
  return [
    `From: ${from}`,
    `To: ${to}`,
    `Subject: ${subject}`,
    `Message-ID: <${nextMessageId(world)}>`,
    `Date: ${new Date(date).toUTCString()}`,
    'MIME-Version: 1.0',
    `Content-Type: text/calendar; method=${method}; charset=utf-8`,
    '',
    text,
  ].join('\r\n')
}

/** The iCalendar element of a stored message's first text/calendar part, or null. */
export function calendarOfMessage(message) {
  const walk = (node) => {
    if (node.type === 'text' && node.subtype === 'calendar') return node
    for (const p of node.parts) {
      const hit = walk(p)
      if (hit) return hit
    }
    return null
  }
  const part = walk(parseMime(message.mime))
  return part ? xcalElement(part.text) : null
}

/** The task items of a mailbox: [{message, calendar, vtodo, uid}]. */
export function taskItems(mailbox) {
  const out = []
  for (const message of mailbox.messages.values()) {
    const calendar = calendarOfMessage(message)
    const vtodo = calendar && find(calendar, 'vtodo')
    if (vtodo) out.push({ message, calendar, vtodo, uid: property(vtodo, 'uid') })
  }
  return out
}

/** Stores a task (an iCalendar element holding a vtodo) in a list: the item of the same UID gets
 * the new content, else a new item is made. Answers the message. */
export function storeTask(world, owner, mailbox, calendar, except = null) {
  const vtodo = find(calendar, 'vtodo')
  const uid = property(vtodo, 'uid')
  const text = xcalText(calendar, 'PUBLISH')
  const mime = calendarMime(world, {
    from: addressOfUser(owner),
    to: addressOfUser(owner),
    subject: property(vtodo, 'summary') || 'Untitled Task',
    method: 'PUBLISH',
    text,
  })
  const existing = taskItems(mailbox).find((i) => i.uid === uid)
  let message
  if (existing) {
    message = existing.message
    replaceMessage(mailbox, message, mime)
    announce(world, owner, mailbox, null, except)
  } else {
    message = appendMessage(world, owner, mailbox, { mime, flags: ['Seen'] })
    announce(world, owner, mailbox, { mode: 'added', message }, except)
  }
  for (const session of world.target({})) {
    if (session === except) continue
    for (const [name, open] of session.calendars ?? []) {
      if (open.mailbox === mailbox)
        session.push(el('calendarReport', { calendar: name, mode: 'updated', UID: message.uid }))
    }
  }
  return message
}

/** Sends a calendar text by mail: local recipients get it in their INBOX. */
export function sendCalendarMail(world, sender, recipients, method, calendar) {
  if (recipients.length === 0) return []
  const vtodo = find(calendar, 'vtodo')
  const prefix = {
    REQUEST: 'Task',
    PUBLISH: 'Task update',
    REPLY: 'Task reply',
    CANCEL: 'Cancelled',
  }
  const mime = calendarMime(world, {
    from: addressOfUser(sender),
    to: recipients.join(', '),
    subject: `${prefix[method] ?? 'Task'}: ${property(vtodo, 'summary') || 'Untitled Task'}`,
    method,
    text: xcalText(calendar, method),
  })
  return deliverSubmitted(world, sender, mime)
}

/** The PARTSTAT (any case of the parameter's name) of an attendee element. */
export function paramOf(node, name) {
  for (let i = 0; i < node.attributes.length; i += 1) {
    const a = node.attributes.item(i)
    if (a.name.toUpperCase() === name) return a.value
  }
  return ''
}

export function setParam(node, name, value) {
  for (let i = 0; i < node.attributes.length; i += 1) {
    const a = node.attributes.item(i)
    if (a.name.toUpperCase() === name && a.name !== name) node.removeAttribute(a.name)
  }
  node.setAttribute(name, value)
}

export function attendeesOf(vtodo) {
  const out = []
  for (let c = vtodo.firstChild; c; c = c.nextSibling)
    if (c.nodeType === 1 && c.localName === 'attendee') out.push(c)
  return out
}

export function organizerOf(vtodo) {
  const node = find(vtodo, 'organizer')
  return node ? addressOf(node) : ''
}
