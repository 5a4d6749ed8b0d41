// "/control/calendar/<name>": changes behind the page (an event another client stored, an
// invitation another user sent, a sequence changed elsewhere, a poll vote as the gateway helper
// writes it), a failing publish, the Zoom stand-in's behaviour; and what the tests read back.
import { announceFiles } from '../files/hub.mjs'
import { putFile } from '../files/storage.mjs'
import { addresses, header, parseMime } from '../mail/mime.mjs'
import { announce } from '../mail/ops.mjs'
import { mailOf } from '../mail/store.mjs'
import { addressOf } from '../tasks/ical.mjs'
import { attendeesOf, paramOf } from '../tasks/store.mjs'
import { areaControl } from '../src/areaControl.mjs'
import { eventCalendar } from './build.mjs'
import { eventItems, itemByUid, partBytes, seedItem, storeItem } from './items.mjs'
import { sendRequest } from './invitations.mjs'
import { PUBLISH_FAILED } from './ops.mjs'
import { calendarState } from './state.mjs'
import { masterOf, property, setProperty } from './xcal.mjs'

function userOf(world, name) {
  const user = world.users.get(name)
  if (!user) throw new Error(`no such user ${name}`)
  return user
}

function calendarOf(world, user, path = 'Calendar') {
  const box = mailOf(world, user).mailboxes.get(path)
  if (!box) throw new Error(`no such mailbox ${path}`)
  return box
}

const filesOf = (list = []) =>
  list.map((f) => ({
    type: f.type ?? 'application/octet-stream',
    name: f.name,
    bytes: Buffer.from(f.base64 ?? '', 'base64'),
  }))

const POLLS = 'private/zelvo-polls'
const VOTES = ['preferred', 'available', 'unavailable']

const commands = {
  // {user, count, error}: the next `count` (1) publishes of `user` (anyone's) fail with `error`
  'fail-publish'(world, body) {
    calendarState(world).failPublish.push({
      user: body.user ?? null,
      count: body.count ?? 1,
      error: body.error ?? PUBLISH_FAILED,
    })
    return { pending: calendarState(world).failPublish.length }
  },
  // {user, mailbox, uid, sequence}: the stored series gets that sequence, as another client's edit
  sequence(world, body) {
    const user = userOf(world, body.user)
    const box = calendarOf(world, user, body.mailbox)
    const item = itemByUid(box, body.uid)
    if (!item) throw new Error(`no event ${body.uid}`)
    const copy = item.calendar.cloneNode(true)
    setProperty(masterOf(copy), 'sequence', body.sequence)
    return { itemUID: storeItem(world, user, box, copy).uid }
  },
  // {user, mailbox, event, files: [{name, type, base64}]}: an event stored by another client;
  // {user, mailbox, events}: many new events at once (one notice for the whole lot)
  event(world, body) {
    const user = userOf(world, body.user)
    const box = calendarOf(world, user, body.mailbox)
    if (body.events) {
      const uids = body.events.map((e) => seedItem(world, user, box, eventCalendar(e)).uid)
      announce(world, user, box)
      return { itemUIDs: uids }
    }
    const files = filesOf(body.files)
    return { itemUID: storeItem(world, user, box, eventCalendar(body.event), files).uid }
  },
  // {from, name, event, files}: `from` (a user, or an outside address) invites the event's
  // attendees; a user also keeps the event in its "Calendar"
  invite(world, body) {
    const user = world.users.get(body.from)
    const address = user ? `${user.name}@example.test` : String(body.from ?? '')
    if (!user && !address.includes('@')) throw new Error(`no such user ${body.from}`)
    const calendar = eventCalendar({
      organizer: { email: address, name: body.name ?? user?.realName ?? address },
      ...body.event,
    })
    const files = filesOf(body.files)
    const message = user && storeItem(world, user, calendarOf(world, user), calendar, files)
    sendRequest(world, user ?? { name: address, address }, calendar, files)
    return { itemUID: message?.uid ?? null }
  },
  // {owner, poll, email, votes: {slotId: vote}, responded}: the gateway helper's write of an
  // outside participant's vote into the organiser's poll file
  vote(world, body) {
    const owner = userOf(world, body.owner)
    const path = `${POLLS}/${body.poll}.json`
    const stored = owner.files.get(path)
    if (stored === undefined) throw new Error(`no poll ${body.poll}`)
    const poll = JSON.parse(Buffer.from(stored).toString('utf8'))
    const row = poll.participants?.find(
      (p) => String(p.email).toLowerCase() === String(body.email ?? '').toLowerCase(),
    )
    if (!row) throw new Error(`${body.email} is not invited to ${body.poll}`)
    const slots = new Set((poll.slots ?? []).map((s) => s.id))
    for (const [slot, vote] of Object.entries(body.votes ?? {}))
      if (!slots.has(slot) || !VOTES.includes(vote)) throw new Error(`bad vote ${slot}: ${vote}`)
    row.votes = { ...body.votes }
    row.responded = body.responded ?? true
    putFile(owner, path, Buffer.from(JSON.stringify(poll), 'utf8'))
    announceFiles(world, owner, { changed: [path] })
    return poll
  },
  // {mode: "ok" | "error" | "status" | "down", error, bases}: how the Zoom stand-in answers
  zoom(world, body) {
    const zoom = calendarState(world).zoom
    if (body.mode !== undefined) {
      if (!['ok', 'error', 'status', 'down'].includes(body.mode))
        throw new Error(`unknown mode ${body.mode}`)
      zoom.mode = body.mode
    }
    if (body.error !== undefined) zoom.error = body.error
    if (body.bases !== undefined) zoom.bases = [...body.bases]
    return { mode: zoom.mode, bases: zoom.bases }
  },
}

const queries = {
  // ?user&mailbox=Calendar: the stored events
  events(world, url) {
    const user = userOf(world, url.searchParams.get('user'))
    const box = calendarOf(world, user, url.searchParams.get('mailbox') ?? 'Calendar')
    return eventItems(box).map((i) => ({
      itemUID: i.message.uid,
      uid: i.uid,
      summary: property(i.master, 'summary'),
      description: property(i.master, 'description'),
      location: property(i.master, 'location'),
      sequence: property(i.master, 'sequence'),
      busystatus: property(i.master, 'busystatus'),
      status: property(i.master, 'status'),
      dtstart: property(i.master, 'dtstart'),
      dtend: property(i.master, 'dtend'),
      rrule: property(i.master, 'rrule'),
      exdates: [...i.master.childNodes]
        .filter((c) => c.nodeType === 1 && c.localName === 'exdate')
        .map((c) => c.textContent),
      instances: i.vevents.filter((v) => v !== i.master).map((v) => property(v, 'recurrenceId')),
      attendees: attendeesOf(i.master).map((a) => ({
        email: addressOf(a),
        partstat: paramOf(a, 'PARTSTAT'),
      })),
      files: i.files.map((p) => ({
        name: p.filename,
        type: `${p.type}/${p.subtype}`,
        size: partBytes(p).length,
      })),
    }))
  },
  // ?to=address&from=user: the mail submitted (by the page or by the server), with its MIME
  mails(world, url) {
    const to = url.searchParams.get('to')?.toLowerCase()
    const from = url.searchParams.get('from')
    return (world.mailSubmissions ?? [])
      .filter((m) => !from || m.sender === from)
      .filter((m) => !to || m.recipients.some((r) => r.toLowerCase() === to))
      .map((m) => {
        const root = parseMime(m.mime)
        return {
          sender: m.sender,
          recipients: m.recipients,
          delivered: m.delivered,
          from: addresses(header(root.headers, 'From'))[0]?.email ?? '',
          subject: header(root.headers, 'Subject'),
          mime: m.mime,
        }
      })
  },
  // the Zoom stand-in's mode and the requests it answered
  zoom(world) {
    const { mode, bases, requests } = calendarState(world).zoom
    return { mode, bases, requests }
  },
}

/** Handles "/control/calendar/<name>"; false for other paths. */
export const handleCalendarControl = areaControl('calendar', commands, queries)
