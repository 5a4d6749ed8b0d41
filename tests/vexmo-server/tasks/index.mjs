// The tasks side of the test server: registers the task list requests and handles the control
// commands that put task mail (requests, updates, replies) into an INBOX and show a list's tasks.
import './ops.mjs'
import { announce } from '../mail/ops.mjs'
import { appendMessage, mailOf } from '../mail/store.mjs'
import { areaControl } from '../src/areaControl.mjs'
import { addressOf, property } from './ical.mjs'
import {
  addressOfUser,
  attendeesOf,
  calendarMime,
  organizerOf,
  paramOf,
  taskItems,
} from './store.mjs'

function userOf(world, name) {
  const user = world.users.get(name)
  if (!user) throw new Error('no such user')
  return user
}

const line = (name, value) => (value === undefined || value === '' ? [] : [`${name}:${value}`])

/** The iCalendar text of a task mail. */
export function taskText(spec) {
  const person = (p, kind) => {
    const params = [`CN=${p.name ?? p.email.split('@')[0]}`]
    if (kind === 'ATTENDEE') {
      params.push(`ROLE=${p.role ?? 'REQ-PARTICIPANT'}`, `PARTSTAT=${p.partstat ?? 'NEEDS-ACTION'}`)
      params.push(`RSVP=${p.rsvp === false ? 'FALSE' : 'TRUE'}`)
    }
    return `${kind};${params.join(';')}:MAILTO:${p.email}`
  }
  return [
    'BEGIN:VCALENDAR',
    'VERSION:2.0',
    'PRODID:vexmo test server',
    `METHOD:${spec.method}`,
    'BEGIN:VTODO',
    `UID:${spec.uid}`,
    `SUMMARY:${spec.summary ?? 'Untitled Task'}`,
    ...line('DESCRIPTION', spec.description),
    ...line('PRIORITY', spec.priority ?? 5),
    ...line('PERCENT-COMPLETE', spec.percent ?? 0),
    ...line('STATUS', spec.status ?? 'NEEDS-ACTION'),
    ...line('DUE', spec.due),
    ...line('DTSTART', spec.dtstart),
    ...line('SEQUENCE', spec.sequence ?? 0),
    person(spec.organizer, 'ORGANIZER'),
    ...spec.attendees.map((a) => person(a, 'ATTENDEE')),
    'END:VTODO',
    'END:VCALENDAR',
  ].join('\r\n')
}

/** Puts task mail into a user's INBOX; answers the message UIDs. */
export function deliverTaskMail(world, spec) {
  const user = userOf(world, spec.user)
  const method = spec.method ?? 'REQUEST'
  if (!['REQUEST', 'PUBLISH', 'REPLY'].includes(method)) throw new Error(`unknown method ${method}`)
  const from = spec.from ?? 'bob@example.test'
  const me = addressOfUser(user)
  const organizer = method === 'REPLY' ? { email: me } : { email: from, ...(spec.organizer ?? {}) }
  const attendees =
    spec.attendees ??
    (method === 'REPLY'
      ? [{ email: from, partstat: spec.partstat ?? 'ACCEPTED' }]
      : [{ email: me, partstat: 'NEEDS-ACTION' }])
  const text = taskText({
    ...spec,
    method,
    uid: spec.uid ?? `task-${Date.now()}@example.test`,
    organizer,
    attendees,
  })
  const inbox = mailOf(world, user).mailboxes.get('INBOX')
  const uids = []
  for (let i = 0; i < (spec.count ?? 1); i += 1) {
    const mime = calendarMime(world, {
      from,
      to: me,
      subject: `${method === 'REPLY' ? 'Task reply' : 'Task'}: ${spec.summary ?? 'Untitled Task'}`,
      method,
      text,
      date: spec.date,
    })
    const message = appendMessage(world, user, inbox, { mime, date: spec.date })
    announce(world, user, inbox, { mode: 'added', message })
    uids.push(message.uid)
  }
  return uids
}

const commands = {
  // {user, from, method: REQUEST | PUBLISH | REPLY, uid, summary, description, due, dtstart,
  //  priority, percent, status, attendees: [{email, name, role, partstat}], partstat, count}
  invite(world, spec) {
    return { uids: deliverTaskMail(world, spec) }
  },
}

const queries = {
  // ?user&mailbox=Tasks: the list's tasks with their descriptions and attendees' answers
  state(world, url) {
    const user = userOf(world, url.searchParams.get('user'))
    const mailbox = mailOf(world, user).mailboxes.get(url.searchParams.get('mailbox') ?? 'Tasks')
    if (!mailbox) throw new Error('no such mailbox')
    return taskItems(mailbox).map((i) => ({
      itemUID: i.message.uid,
      uid: i.uid,
      summary: property(i.vtodo, 'summary'),
      description: property(i.vtodo, 'description'),
      status: property(i.vtodo, 'status'),
      percent: property(i.vtodo, 'percent-complete'),
      organizer: organizerOf(i.vtodo),
      attendees: attendeesOf(i.vtodo).map((a) => ({
        email: addressOf(a),
        partstat: paramOf(a, 'PARTSTAT'),
      })),
    }))
  },
}

/** Handles "/control/tasks/<name>"; false for other paths. */
export const handleTasksControl = areaControl('tasks', commands, queries)
