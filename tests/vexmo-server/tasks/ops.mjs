// The calendar requests as task lists use them: sessions on a list ("<mailbox>-TM-<n>"), reading
// and listing tasks, publishing, answering as an attendee (the attendee's PARTSTAT is kept in the
// stored task and sent back to the organizer), applying an attendee's reply, and cancelling.
import { announce } from '../mail/ops.mjs'
import { mailboxRights } from '../mail/acl.mjs'
import { removeMessage, resolveMailbox } from '../mail/store.mjs'
import { parseCompact } from '../files/storage.mjs'
import { childElements, el } from '../src/xml.mjs'
import { register, VexmoError } from '../src/ops/registry.mjs'
import { addressOf, find, property } from './ical.mjs'
import {
  addressOfUser,
  attendeesOf,
  organizerOf,
  paramOf,
  sendCalendarMail,
  serialise,
  setParam,
  storeTask,
  taskItems,
} from './store.mjs'

export const NOT_OPENED = 'calendar has not been opened'
export const ALREADY_OPENED = 'calendar is already opened'
export const NO_ITEM = 'calendar item is not found'

function calendarsOf(session) {
  session.calendars ??= new Map()
  return session.calendars
}

/** The open list of the request; a change (`right` "i") of another user's list needs that right
 * in its access list. */
export function openCalendar({ session, user, attrs }, right = 'r') {
  const open = calendarsOf(session).get(attrs.calendar ?? '')
  if (!open) throw new VexmoError(NOT_OPENED)
  if (!mailboxRights(open.owner, open.mailbox, user).includes(right))
    throw new VexmoError('access denied')
  return open
}

/** The iCalendar element the request carries. */
function calendarOfRequest(element) {
  for (const c of childElements(element)) {
    const hit = find(c, 'iCalendar') ?? find(c, 'vCalendar')
    if (hit) return hit
  }
  return null
}

function itemOf(open, uid) {
  const message = open.mailbox.messages.get(Number(uid))
  const item = message && taskItems(open.mailbox).find((i) => i.message === message)
  if (!item) throw new VexmoError(NO_ITEM)
  return item
}

register('calendarOpen', ({ world, session, user, attrs }) => {
  const calendars = calendarsOf(session)
  if (!attrs.calendar) throw new VexmoError('calendar name is missing')
  if (calendars.has(attrs.calendar)) throw new VexmoError(ALREADY_OPENED)
  const hit = resolveMailbox(world, user, attrs.mailbox ?? '')
  if (!hit) throw new VexmoError(`unknown mailbox ${attrs.mailbox ?? ''}`)
  if (!mailboxRights(hit.owner, hit.mailbox, user).includes('r'))
    throw new VexmoError('access denied')
  calendars.set(attrs.calendar, { owner: hit.owner, mailbox: hit.mailbox })
  return ''
})

register('calendarClose', (ctx) => {
  openCalendar(ctx)
  calendarsOf(ctx.session).delete(ctx.attrs.calendar)
  return ''
})

register('calendarRead', (ctx) => {
  const item = itemOf(openCalendar(ctx), ctx.attrs.UID)
  return el('calendarRead', { id: ctx.id, UID: String(item.message.uid) }, serialise(item.calendar))
})

/** A date text of a task ("20261220", "20261220T120000", "…Z") as milliseconds, NaN when none. */
function dateOf(text) {
  if (/^\d{8}$/.test(text)) return parseCompact(`${text}T000000`)
  return parseCompact(text)
}

register('findTasks', (ctx) => {
  const { attrs, user, id } = ctx
  const open = openCalendar(ctx)
  const from = dateOf(attrs.timeFrom ?? '')
  const till = dateOf(attrs.timeTill ?? '')
  const me = addressOfUser(user)
  let out = ''
  for (const item of taskItems(open.mailbox)) {
    const status = property(item.vtodo, 'status').toUpperCase()
    if (attrs.completed === 'no' && status === 'COMPLETED') continue
    const start = dateOf(property(item.vtodo, 'dtstart'))
    const due = dateOf(property(item.vtodo, 'due'))
    if (!Number.isNaN(till) && !Number.isNaN(start) && start > till) continue
    if (!Number.isNaN(from) && !Number.isNaN(due) && due < from) continue
    const organizer = organizerOf(item.vtodo)
    const own = !organizer || organizer === me
    out += el(
      'task',
      { UID: String(item.message.uid), organizer: own ? 'yes' : 'no' },
      serialise(item.vtodo),
    )
  }
  return el('tasks', { id, calendar: attrs.calendar }, out)
})

function localAttendees(vtodo, except) {
  return attendeesOf(vtodo)
    .map(addressOf)
    .filter((a) => a && a !== except)
}

register('calendarPublish', (ctx) => {
  const { world, session, user, attrs, element, id } = ctx
  const open = openCalendar(ctx, 'i')
  const calendar = calendarOfRequest(element)
  const vtodo = calendar && find(calendar, 'vtodo')
  if (!vtodo) throw new VexmoError('no vtodo in the request')
  if (!property(vtodo, 'uid')) throw new VexmoError('the task has no uid')
  const message = storeTask(world, open.owner, open.mailbox, calendar, session)
  const me = addressOfUser(user)
  const organizer = organizerOf(vtodo)
  if (attrs.sendRequests !== 'no' && (!organizer || organizer === me))
    sendCalendarMail(world, user, localAttendees(vtodo, me), 'REQUEST', calendar)
  return el('calendarPublish', { id, UID: String(message.uid) })
})

/** The attendee answer: the task stored with the user's PARTSTAT, and a reply to the organizer. */
function answer(ctx, partstat) {
  const { world, session, user, attrs, element, id } = ctx
  const open = openCalendar(ctx, 'i')
  let calendar = calendarOfRequest(element)
  if (!calendar && attrs.UID) calendar = itemOf(open, attrs.UID).calendar
  const vtodo = calendar && find(calendar, 'vtodo')
  if (!vtodo) throw new VexmoError('no vtodo in the request')
  const me = addressOfUser(user)
  const mine = attendeesOf(vtodo).find((a) => addressOf(a) === me)
  if (mine) setParam(mine, 'PARTSTAT', partstat)
  let uid = ''
  if (partstat === 'DECLINED') {
    const stored = taskItems(open.mailbox).find((i) => i.uid === property(vtodo, 'uid'))
    if (stored && removeMessage(open.mailbox, stored.message.uid))
      announce(
        world,
        open.owner,
        open.mailbox,
        { mode: 'removed', uid: stored.message.uid },
        session,
      )
  } else {
    uid = String(storeTask(world, open.owner, open.mailbox, calendar, session).uid)
  }
  const organizer = organizerOf(vtodo)
  if (attrs.sendReply === 'yes' && organizer && organizer !== me) {
    const reply = calendar.cloneNode(true)
    const replied = find(reply, 'vtodo')
    for (const a of attendeesOf(replied)) if (addressOf(a) !== me) replied.removeChild(a)
    sendCalendarMail(world, user, [organizer], 'REPLY', reply)
  }
  return el(ctx.element.tagName, { id, UID: uid || undefined })
}

register('calendarAccept', (ctx) => {
  const partstat = (ctx.attrs.PARTSTAT ?? 'ACCEPTED').toUpperCase()
  if (!['ACCEPTED', 'TENTATIVE', 'IN-PROCESS', 'COMPLETED', 'DECLINED'].includes(partstat))
    throw new VexmoError(`unknown PARTSTAT ${ctx.attrs.PARTSTAT}`)
  return answer(ctx, partstat)
})

register('calendarDecline', (ctx) => answer(ctx, 'DECLINED'))

register('calendarUpdate', (ctx) => {
  const { world, session, element, id } = ctx
  const open = openCalendar(ctx, 'i')
  const reply = calendarOfRequest(element)
  const replied = reply && find(reply, 'vtodo')
  if (!replied) throw new VexmoError('no vtodo in the request')
  const item = taskItems(open.mailbox).find((i) => i.uid === property(replied, 'uid'))
  if (!item) throw new VexmoError(NO_ITEM)
  for (const answered of attendeesOf(replied)) {
    const stored = attendeesOf(item.vtodo).find((a) => addressOf(a) === addressOf(answered))
    if (stored) setParam(stored, 'PARTSTAT', paramOf(answered, 'PARTSTAT') || 'NEEDS-ACTION')
    else item.vtodo.appendChild(answered.cloneNode(true))
  }
  for (const name of ['percent-complete', 'status']) {
    const value = property(replied, name)
    if (!value) continue
    let node = childElements(item.vtodo).find((c) => c.localName === name)
    if (!node) {
      node = item.vtodo.ownerDocument.createElementNS(item.vtodo.namespaceURI, name)
      item.vtodo.appendChild(node)
    }
    node.textContent = value
  }
  const message = storeTask(world, open.owner, open.mailbox, item.calendar, session)
  return el('calendarUpdate', { id, UID: String(message.uid) })
})

register('calendarCancel', (ctx) => {
  const { world, session, user, attrs } = ctx
  const open = openCalendar(ctx, 'i')
  const item = itemOf(open, attrs.UID)
  removeMessage(open.mailbox, item.message.uid)
  announce(world, open.owner, open.mailbox, { mode: 'removed', uid: item.message.uid }, session)
  const me = addressOfUser(user)
  const organizer = organizerOf(item.vtodo)
  if (attrs.sendRequests !== 'no' && (!organizer || organizer === me))
    sendCalendarMail(world, user, localAttendees(item.vtodo, me), 'CANCEL', item.calendar)
  return ''
})
