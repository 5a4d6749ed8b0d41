// The calendar requests on event calendars: reading (`findEvents` with the occurrences of series,
// `calendarRead` with the item's files), publishing (a stale sequence is refused), answering
// invitations, applying an attendee's reply, and cancelling series or instances. Sessions (`calendarOpen`, `calendarClose`) are
// the task side's; a request on a task (a vtodo, or a list of class "IPF.Task") goes on to it.
import { mailboxRights } from '../mail/acl.mjs'
import { compactDate, removeMessage } from '../mail/store.mjs'
import { compactUtc } from '../files/storage.mjs'
import { addressOf } from '../tasks/ical.mjs'
import { openCalendar } from '../tasks/ops.mjs'
import { addressOfUser, attendeesOf, organizerOf, paramOf, setParam } from '../tasks/store.mjs'
import { el, esc } from '../src/xml.mjs'
import { operations, register, VexmoError } from '../src/ops/registry.mjs'
import { filesOfRequest } from './files.mjs'
import { eventItems, itemByUid, itemOf, partBytes, reportChange, storeItem } from './items.mjs'
import { excludeInstance, organiserOf, sendCancel, sendReply, sendRequest } from './invitations.mjs'
import { occurrences, parseRule, timeOf } from './recurrence.mjs'
import { calendarState } from './state.mjs'
import {
  find,
  masterOf,
  property,
  propertyNode,
  sequenceOf,
  serialise,
  setProperty,
  veventsOf,
} from './xcal.mjs'

export const NEWER_ITEM = 'newer iCalendar item already exists'
export const PUBLISH_FAILED = 'calendar item could not be stored'
const DAY = 86400000

const taskSide = Object.fromEntries(
  [
    'calendarRead',
    'calendarPublish',
    'calendarAccept',
    'calendarDecline',
    'calendarUpdate',
    'calendarCancel',
  ].map((name) => {
    const entry = operations.get(name)
    if (!entry) throw new Error('the task requests must be registered before the calendar ones')
    return [name, entry.handler]
  }),
)

/** The open calendar of a request with the right it needs: "read", "write" ("w" or "i") or
 * "delete" ("d" or "t"). */
function openFor(ctx, need) {
  const open = openCalendar(ctx)
  const rights = mailboxRights(open.owner, open.mailbox, ctx.user)
  const ok = need === 'write' ? /[wi]/.test(rights) : need === 'delete' ? /[dt]/.test(rights) : true
  if (!ok) throw new VexmoError('access denied')
  return open
}

/** The iCalendar element of the request's body, or null. */
function calendarOfRequest(element) {
  for (let c = element.firstChild; c; c = c.nextSibling) {
    if (c.nodeType !== 1) continue
    const hit = find(c, 'iCalendar') ?? find(c, 'vCalendar')
    if (hit) return hit
  }
  return null
}

const isTaskRequest = (ctx, open) => {
  const calendar = calendarOfRequest(ctx.element)
  if (calendar) return !find(calendar, 'vevent')
  return open.mailbox.mailboxClass === 'IPF.Task'
}

/** The item a request names by `UID`: the item number, else the event's iCalendar UID. */
function itemNamed(open, uid) {
  const message = open.mailbox.messages.get(Number(uid))
  return (message && itemOf(message)) ?? itemByUid(open.mailbox, uid ?? '')
}

/** A time in the form of the text it came from: date, local or UTC date-time. */
function formatLike(text, ms) {
  if (/^\d{8}$/.test(text)) return compactDate(ms).slice(0, 8)
  return text.endsWith('Z') ? compactUtc(ms) : compactDate(ms)
}

function eventElement(vevent, item, { start, end, series, me, owner }) {
  const allDay = /^\d{8}$/.test(property(vevent, 'dtstart'))
  const dtstart = property(vevent, 'dtstart')
  const attrs = {
    UID: String(item.message.uid),
    itemUID: item.uid,
    sequence: String(sequenceOf(vevent)),
    priority: property(vevent, 'priority') || undefined,
    busyStatus: (property(vevent, 'busystatus') || 'BUSY').toUpperCase(),
    status: property(vevent, 'status') || undefined,
    organizer: organiserOf(vevent, owner) === me ? 'yes' : 'no',
    recurrence: series ? 'yes' : undefined,
    recurrenceId: property(vevent, 'recurrenceId') || undefined,
  }
  if (allDay) {
    attrs.dateFrom = formatLike(dtstart, start)
    if (property(vevent, 'dtend')) attrs.dateTill = formatLike(dtstart, end)
  } else {
    attrs.timeFrom = formatLike(dtstart, start)
    attrs.timeTill = formatLike(property(vevent, 'dtend') || dtstart, end)
  }
  let inner = ''
  for (const name of ['summary', 'location', 'description']) {
    const value = property(vevent, name)
    if (value) inner += el(name, {}, esc(value))
  }
  return el('event', attrs, inner)
}

/** The start and end (ms) of an event's own times; an all-day event ends with its last day. */
function span(vevent) {
  const start = timeOf(property(vevent, 'dtstart'))
  const endText = property(vevent, 'dtend')
  const end = endText ? timeOf(endText) : start
  return { start, end: Number.isNaN(end) || end < start ? start : end }
}

const exdatesOf = (vevent) =>
  new Set(
    veventProperties(vevent, 'exdate').flatMap((text) => text.split(',').map((t) => timeOf(t))),
  )

function veventProperties(vevent, name) {
  const out = []
  for (let c = vevent.firstChild; c; c = c.nextSibling)
    if (c.nodeType === 1 && c.localName === name) out.push((c.textContent ?? '').trim())
  return out
}

register('findEvents', (ctx) => {
  const { attrs, user, id } = ctx
  const open = openFor(ctx, 'read')
  const from = attrs.timeFrom ? timeOf(attrs.timeFrom) : -Infinity
  const till = attrs.timeTill ? timeOf(attrs.timeTill) : Infinity
  if (Number.isNaN(from) || Number.isNaN(till)) throw new VexmoError('invalid time range')
  const text = (attrs.text ?? '').toLowerCase()
  const limit = attrs.limit ? Number.parseInt(attrs.limit, 10) : Infinity
  const me = addressOfUser(user)
  const found = []
  const add = (vevent, item, start, end, series) => {
    const allDay = /^\d{8}$/.test(property(vevent, 'dtstart'))
    const last = allDay ? end + DAY : end
    const overlaps = start < till && (last > from || (last === start && start >= from))
    if (!overlaps) return
    if (text) {
      const hay = ['summary', 'location', 'description'].map((n) => property(vevent, n)).join(' ')
      if (!hay.toLowerCase().includes(text)) return
    }
    found.push({
      start,
      xml: eventElement(vevent, item, { start, end, series, me, owner: open.owner }),
    })
  }
  for (const item of eventItems(open.mailbox)) {
    const { start, end } = span(item.master)
    if (Number.isNaN(start)) continue
    const rule = parseRule(property(item.master, 'rrule'))
    const changed = new Map()
    for (const v of item.vevents)
      if (v !== item.master) changed.set(timeOf(property(v, 'recurrenceId')), v)
    if (!rule) add(item.master, item, start, end, false)
    else {
      const excluded = exdatesOf(item.master)
      // an open range follows an endless series for two years from now
      const horizon = Number.isFinite(till) ? till : Date.now() + 730 * DAY
      for (const at of occurrences(rule, start, horizon, excluded)) {
        if (!changed.has(at)) add(item.master, item, at, at + (end - start), true)
      }
    }
    for (const v of changed.values()) {
      const own = span(v)
      if (!Number.isNaN(own.start)) add(v, item, own.start, own.end, Boolean(rule))
    }
  }
  found.sort((a, b) => a.start - b.start)
  const events = found.slice(0, limit).map((f) => f.xml)
  return el('events', { id, calendar: attrs.calendar }, events.join(''))
})

register('calendarRead', (ctx) => {
  const open = openFor(ctx, 'read')
  const message = open.mailbox.messages.get(Number(ctx.attrs.UID))
  const item = message && itemOf(message)
  if (!item) return taskSide.calendarRead(ctx)
  const leaf = (p) =>
    el('MIME', {
      type: p.type,
      subtype: p.subtype,
      partID: p.partId,
      estimatedSize: String(partBytes(p).length),
      'disposition-filename': p.filename || undefined,
    })
  const calendarPart = { type: 'text', subtype: 'calendar', partId: '1' }
  const tree =
    item.files.length === 0
      ? el('MIME', { type: 'text', subtype: 'calendar', partID: '1' })
      : el(
          'MIME',
          { type: 'multipart', subtype: 'mixed', partID: '' },
          el('MIME', { ...calendarPart, partID: '1' }) + item.files.map(leaf).join(''),
        )
  return el(
    'calendarRead',
    { id: ctx.id, UID: String(message.uid) },
    serialise(item.calendar) + tree,
  )
})

function takeFailure(world, user) {
  const rules = calendarState(world).failPublish
  const index = rules.findIndex((r) => !r.user || r.user === user.name)
  if (index < 0) return
  const rule = rules[index]
  rule.count -= 1
  if (rule.count <= 0) rules.splice(index, 1)
  throw new VexmoError(rule.error)
}

/** What to store for a published calendar: a changed instance joins its series; a series keeps
 * the instances it dropped or changed unless the request names its own. */
function merged(existing, calendar, vevent) {
  const recurrenceId = property(vevent, 'recurrenceId')
  if (!existing) return calendar
  const target = recurrenceId
    ? existing.vevents.find(
        (v) =>
          v !== existing.master && timeOf(property(v, 'recurrenceId')) === timeOf(recurrenceId),
      )
    : existing.master
  if (target && sequenceOf(target) > sequenceOf(vevent)) throw new VexmoError(NEWER_ITEM)
  if (recurrenceId) {
    const copy = existing.calendar.cloneNode(true)
    const parent = masterOf(copy).parentNode
    for (const v of veventsOf(copy))
      if (v !== masterOf(copy) && timeOf(property(v, 'recurrenceId')) === timeOf(recurrenceId))
        parent.removeChild(v)
    parent.appendChild(copy.ownerDocument.importNode(vevent, true))
    return copy
  }
  if (!property(vevent, 'rrule') || veventsOf(calendar).length > 1) return calendar
  const copy = calendar.cloneNode(true)
  const master = masterOf(copy)
  if (!propertyNode(master, 'exdate'))
    for (const node of [...existing.master.childNodes])
      if (node.nodeType === 1 && node.localName === 'exdate')
        master.appendChild(copy.ownerDocument.importNode(node, true))
  for (const v of existing.vevents)
    if (v !== existing.master) master.parentNode.appendChild(copy.ownerDocument.importNode(v, true))
  return copy
}

register('calendarPublish', (ctx) => {
  const { world, session, user, attrs, element, id } = ctx
  const open = openFor(ctx, 'read')
  if (isTaskRequest(ctx, open)) return taskSide.calendarPublish(ctx)
  openFor(ctx, 'write')
  const calendar = calendarOfRequest(element)
  const vevent = calendar && masterOf(calendar)
  if (!vevent) throw new VexmoError('no vevent in the request')
  if (!property(vevent, 'uid')) throw new VexmoError('the event has no uid')
  takeFailure(world, user)
  const files = filesOfRequest(ctx)
  const stored = merged(itemByUid(open.mailbox, property(vevent, 'uid')), calendar, vevent)
  const message = storeItem(world, open.owner, open.mailbox, stored, files, session)
  const organizer = organizerOf(vevent)
  if (attrs.sendRequests !== 'no' && (!organizer || organizer === addressOfUser(user)))
    sendRequest(world, user, calendar, files ?? [])
  return el('calendarPublish', { id, UID: String(message.uid) })
})

/** An attendee's answer: the event kept with the user's PARTSTAT (tentatively busy for
 * "TENTATIVE"), or dropped when declined; then the reply to the organiser. */
function answer(ctx, partstat) {
  const { world, session, user, attrs, element, id } = ctx
  const open = openFor(ctx, 'read')
  if (isTaskRequest(ctx, open)) return taskSide[element.tagName](ctx)
  openFor(ctx, 'write')
  const sent = calendarOfRequest(element)
  const calendar = sent
    ? sent.cloneNode(true)
    : itemNamed(open, attrs.UID)?.calendar.cloneNode(true)
  if (!calendar) throw new VexmoError('calendar item is not found')
  const master = masterOf(calendar)
  if (!master) throw new VexmoError('no vevent in the request')
  const me = addressOfUser(user)
  const existing = itemByUid(open.mailbox, property(master, 'uid'))
  if (existing && sequenceOf(existing.master) > sequenceOf(master)) throw new VexmoError(NEWER_ITEM)
  for (const v of veventsOf(calendar)) {
    const mine = attendeesOf(v).find((a) => addressOf(a) === me)
    if (mine) setParam(mine, 'PARTSTAT', partstat)
    setProperty(v, 'busystatus', partstat === 'TENTATIVE' ? 'TENTATIVE' : 'BUSY')
  }
  let uid
  if (partstat === 'DECLINED') {
    if (existing && removeMessage(open.mailbox, existing.message.uid))
      reportChange(world, open.owner, open.mailbox, { mode: 'removed', uid: existing.message.uid })
  } else {
    const files = filesOfRequest(ctx)
    uid = String(storeItem(world, open.owner, open.mailbox, calendar, files, session).uid)
  }
  if (attrs.sendReply !== 'no') sendReply(world, user, calendar, partstat)
  return el(element.tagName, { id, UID: uid })
}

const PARTSTATS = ['ACCEPTED', 'TENTATIVE', 'DECLINED']

register('calendarAccept', (ctx) => {
  const partstat = (ctx.attrs.PARTSTAT ?? 'ACCEPTED').toUpperCase()
  const open = openFor(ctx, 'read')
  if (isTaskRequest(ctx, open)) return taskSide.calendarAccept(ctx)
  if (!PARTSTATS.includes(partstat)) throw new VexmoError(`unknown PARTSTAT ${ctx.attrs.PARTSTAT}`)
  return answer(ctx, partstat)
})

register('calendarDecline', (ctx) => answer(ctx, 'DECLINED'))

/** An attendee's reply (from the organiser's INBOX) applied to the organiser's event: each
 * answering attendee's PARTSTAT, an attendee not yet listed added. */
register('calendarUpdate', (ctx) => {
  const { world, session, element, id } = ctx
  const open = openFor(ctx, 'read')
  if (isTaskRequest(ctx, open)) return taskSide.calendarUpdate(ctx)
  openFor(ctx, 'write')
  const reply = calendarOfRequest(element)
  const answered = reply && masterOf(reply)
  if (!answered) throw new VexmoError('no vevent in the request')
  const item = itemByUid(open.mailbox, property(answered, 'uid'))
  if (!item) throw new VexmoError('calendar item is not found')
  const copy = item.calendar.cloneNode(true)
  const master = masterOf(copy)
  for (const a of attendeesOf(answered)) {
    const hit = attendeesOf(master).find((b) => addressOf(b) === addressOf(a))
    if (hit) setParam(hit, 'PARTSTAT', paramOf(a, 'PARTSTAT') || 'NEEDS-ACTION')
    else master.appendChild(copy.ownerDocument.importNode(a, true))
  }
  const message = storeItem(world, open.owner, open.mailbox, copy, null, session)
  return el('calendarUpdate', { id, UID: String(message.uid) })
})

register('calendarCancel', (ctx) => {
  const { world, session, user, attrs } = ctx
  const open = openFor(ctx, 'read')
  const item = itemNamed(open, attrs.UID)
  if (!item) return taskSide.calendarCancel(ctx)
  openFor(ctx, 'delete')
  const recurrenceId = attrs.recurrenceId ?? ''
  if (recurrenceId && Number.isNaN(timeOf(recurrenceId)))
    throw new VexmoError(`invalid recurrenceId ${recurrenceId}`)
  if (recurrenceId && property(item.master, 'rrule')) {
    const copy = item.calendar.cloneNode(true)
    excludeInstance(copy, recurrenceId)
    storeItem(world, open.owner, open.mailbox, copy, null, session)
  } else {
    removeMessage(open.mailbox, item.message.uid)
    reportChange(
      world,
      open.owner,
      open.mailbox,
      { mode: 'removed', uid: item.message.uid },
      session,
    )
  }
  const organizer = organizerOf(item.master)
  if (attrs.sendRequests !== 'no' && (!organizer || organizer === addressOfUser(user)))
    sendCancel(world, user, item.calendar, recurrenceId)
  return ''
})
