// Scheduling mail between users: an organiser's requests and cancellations, an attendee's reply.
// Local recipients get the mail in INBOX, and their calendars follow as a groupware server keeps
// them: a request leaves a tentative copy in the attendee's "Calendar", a cancellation marks that
// copy cancelled (or drops the instance), a reply sets the attendee's answer in the organiser's
// item.
import { deliverSubmitted } from '../mail/delivery.mjs'
import { DOMAIN, mailOf } from '../mail/store.mjs'
import { addressOf } from '../tasks/ical.mjs'
import { addressOfUser, attendeesOf, organizerOf, paramOf, setParam } from '../tasks/store.mjs'
import { eventItems, eventMime, itemByUid, storeItem } from './items.mjs'
import { timeOf } from './recurrence.mjs'
import { masterOf, property, propertyNode, sequenceOf, setProperty, veventsOf } from './xcal.mjs'

const ANSWERS = { ACCEPTED: 'Accepted', DECLINED: 'Declined', TENTATIVE: 'Tentative' }

export function localUser(world, address) {
  const [name, domain] = address.toLowerCase().split('@')
  return domain === DOMAIN ? (world.users.get(name) ?? null) : null
}

/** The organiser's address of an event: its organizer, else the calendar's owner. */
export const organiserOf = (vevent, owner) => organizerOf(vevent) || addressOfUser(owner)

/** The address a sender writes from: a user's own, or the `address` of an outside organiser
 * ({name, address}). */
const fromOf = (sender) => sender.address ?? addressOfUser(sender)

function send(world, sender, recipients, method, subject, calendar, files = []) {
  if (recipients.length === 0) return
  const mime = eventMime(world, {
    from: fromOf(sender),
    to: recipients.join(', '),
    subject,
    method,
    calendar,
    files,
  })
  deliverSubmitted(world, sender, mime)
}

/** The attendees' addresses of a series, the sender left out. */
const othersOf = (vevent, sender) =>
  attendeesOf(vevent)
    .map(addressOf)
    .filter((a) => a && a !== fromOf(sender))

/** Sends the organiser's request; local attendees get a tentative copy in "Calendar". */
export function sendRequest(world, sender, calendar, files) {
  const master = masterOf(calendar)
  const recipients = othersOf(master, sender)
  send(
    world,
    sender,
    recipients,
    'REQUEST',
    `Invitation: ${property(master, 'summary')}`,
    calendar,
    files,
  )
  for (const address of recipients) {
    const user = localUser(world, address)
    const box = user && mailOf(world, user).mailboxes.get('Calendar')
    if (!box) continue
    const stored = itemByUid(box, property(master, 'uid'))
    if (stored && sequenceOf(stored.master) > sequenceOf(master)) continue
    const copy = calendar.cloneNode(true)
    for (const v of veventsOf(copy)) setProperty(v, 'busystatus', 'TENTATIVE')
    storeItem(world, user, box, copy, files)
  }
}

/** Sends the organiser's cancellation of the series or of one instance (`recurrenceMs`). */
export function sendCancel(world, sender, calendar, recurrenceId) {
  const master = masterOf(calendar)
  const recipients = othersOf(master, sender)
  const sent = calendar.cloneNode(true)
  const vevent = masterOf(sent)
  for (const v of veventsOf(sent)) if (v !== vevent) v.parentNode.removeChild(v)
  setProperty(vevent, 'status', 'CANCELLED')
  if (recurrenceId) {
    const rule = propertyNode(vevent, 'rrule')
    if (rule) vevent.removeChild(rule)
    setProperty(vevent, 'recurrenceId', recurrenceId)
  }
  send(world, sender, recipients, 'CANCEL', `Cancelled: ${property(master, 'summary')}`, sent)
  for (const address of recipients) {
    const user = localUser(world, address)
    const box = user && mailOf(world, user).mailboxes.get('Calendar')
    const stored = box && itemByUid(box, property(master, 'uid'))
    if (!stored) continue
    const copy = stored.calendar.cloneNode(true)
    if (recurrenceId) excludeInstance(copy, recurrenceId)
    else for (const v of veventsOf(copy)) setProperty(v, 'status', 'CANCELLED')
    storeItem(world, user, box, copy)
  }
}

/** Drops one instance of a series: its changed copy goes and its start joins the EXDATEs. */
export function excludeInstance(calendar, recurrenceId) {
  const ms = timeOf(recurrenceId)
  const master = masterOf(calendar)
  for (const v of veventsOf(calendar)) {
    if (v !== master && timeOf(property(v, 'recurrenceId')) === ms) v.parentNode.removeChild(v)
  }
  const start = propertyNode(master, 'dtstart')
  const exdate = master.ownerDocument.createElementNS(master.namespaceURI, 'exdate')
  if (start?.getAttribute('value') === 'DATE') exdate.setAttribute('value', 'DATE')
  exdate.appendChild(master.ownerDocument.createTextNode(recurrenceId))
  master.appendChild(exdate)
}

/** An attendee's answer: the REPLY mail to the organiser, whose items of that UID (in any of
 * their calendars) get the attendee's PARTSTAT. */
export function sendReply(world, sender, calendar, partstat) {
  const master = masterOf(calendar)
  const organizer = organizerOf(master)
  const me = addressOfUser(sender)
  if (!organizer || organizer === me) return
  const reply = calendar.cloneNode(true)
  for (const v of veventsOf(reply))
    for (const a of attendeesOf(v)) if (addressOf(a) !== me) v.removeChild(a)
  const subject = `${ANSWERS[partstat] ?? partstat}: ${property(master, 'summary')}`
  send(world, sender, [organizer], 'REPLY', subject, reply)
  const user = localUser(world, organizer)
  if (!user) return
  for (const box of mailOf(world, user).mailboxes.values()) {
    if (box.mailboxClass !== 'IPF.Appointment') continue
    for (const item of eventItems(box)) {
      if (item.uid !== property(master, 'uid')) continue
      const copy = item.calendar.cloneNode(true)
      for (const v of veventsOf(copy)) {
        const hit = attendeesOf(v).find((a) => addressOf(a) === me)
        if (hit && paramOf(hit, 'PARTSTAT') !== partstat) setParam(hit, 'PARTSTAT', partstat)
      }
      storeItem(world, user, box, copy)
    }
  }
}
