// The demo's calendars (laid over the tests' seed, which already gives alice's "Calendar" a few
// events, two invitations and bob's shared calendar): a month of events in "Calendar" and in a
// second calendar "Work", a stand-up series, a yearly birthday, an invitation from bob in INBOX
// (with its tentative copy), more of bob's shared events, and an open meeting poll with votes
// from bob and from an outside participant. The Radicale calendar is the demo's own
// (scripts/demo/fill-dav.sh).
import { storageOf, putFile } from '../files/storage.mjs'
import { mailOf, newMailbox } from '../mail/store.mjs'
import { at, day, eventCalendar } from './build.mjs'
import { seedItem, storeItem } from './items.mjs'
import { sendRequest } from './invitations.mjs'
import { ALICE, BOB, TINA } from './seed.mjs'

const PERSONAL = [
  ['Gym', 7, 1, 'Fitness studio'],
  ['Dinner with Sam', 19, 2, 'Trattoria Roma'],
  ['Piano lesson', 17, 1, ''],
  ['Car service', 8, 2, 'Garage Nord'],
  ['Yoga', 18, 1, 'Community hall'],
]
const WORK = [
  ['Customer call: Nordwind', 11, 1, 'Video call'],
  ['Release planning', 14, 1, 'Room 2'],
  ['1:1 with Tina', 15, 1, 'Tina’s office'],
  ['Code review session', 10, 2, 'Room 4'],
  ['Hiring interview', 13, 1, 'Room 1'],
  ['Architecture sync', 16, 1, 'Room 3'],
]

const DEMO_POLL = 'poll-demo-offsite'

function poll(now) {
  const slot = (id, days, time, endTime) => ({ id, date: isoDay(days, now), time, endTime })
  return {
    id: DEMO_POLL,
    title: 'Team offsite',
    description: 'One day out of the office to plan the next half year.',
    location: 'Lake house',
    duration: 240,
    slots: [
      slot('s-1', 9, '09:00', '13:00'),
      slot('s-2', 10, '09:00', '13:00'),
      slot('s-3', 12, '13:00', '17:00'),
    ],
    participants: [
      {
        ...participant(ALICE, 'mandatory', true),
        votes: { 's-1': 'preferred', 's-2': 'available', 's-3': 'available' },
        responded: true,
      },
      {
        ...participant(BOB, 'mandatory', true),
        votes: { 's-1': 'available', 's-2': 'unavailable', 's-3': 'preferred' },
        responded: true,
      },
      {
        ...participant({ email: 'carol@partner.example' }, 'optional', false),
        votes: { 's-1': 'preferred', 's-3': 'available' },
        responded: true,
      },
      { ...participant(TINA, 'optional', true), votes: {}, responded: false },
    ],
    organizer: ALICE.email,
    organizerName: ALICE.name,
    status: 'open',
    resolvedSlotId: null,
    created: new Date(now - 2 * 86400000).toISOString(),
    deadline: null,
    accessPwd: 'Zq7mK2pX9aLw',
  }
}

function isoDay(days, now) {
  const d = day(days, now)
  return `${d.slice(0, 4)}-${d.slice(4, 6)}-${d.slice(6, 8)}`
}

const participant = (p, type, internal) => ({ email: p.email, name: '', type, internal })

/** Lays the demo's calendars over the seeded world. */
export function seedCalendarDemo(world, now) {
  const alice = world.users.get('alice')
  const bob = world.users.get('bob')
  const mail = mailOf(world, alice)
  const own = mail.mailboxes.get('Calendar')
  mail.mailboxes.set('Work', newMailbox(world, 'Work', 'IPF.Appointment'))
  const work = mail.mailboxes.get('Work')
  const put = (box, spec, owner = alice) => seedItem(world, owner, box, eventCalendar(spec))
  for (let d = -20; d <= 25; d += 1) {
    const weekday = new Date(now + d * 86400000).getDay()
    if (weekday === 0 || weekday === 6) {
      if (d % 3 === 0)
        put(own, {
          uid: `demo-weekend-${d}@example.test`,
          summary: 'Hiking trip',
          start: day(d, now),
        })
      continue
    }
    const [summary, hour, hours, location] = WORK[(d + 20) % WORK.length]
    put(work, {
      uid: `demo-work-${d}@example.test`,
      summary,
      location,
      start: at(d, hour, 0, now),
      end: at(d, hour + hours, 0, now),
    })
    if (d % 2 === 0) {
      const [title, h, len, place] = PERSONAL[(d + 20) % PERSONAL.length]
      put(own, {
        uid: `demo-own-${d}@example.test`,
        summary: title,
        location: place,
        start: at(d, h, 0, now),
        end: at(d, h + len, 0, now),
      })
    }
  }
  put(work, {
    uid: 'demo-standup@example.test',
    summary: 'Team stand-up',
    location: 'Video call',
    start: at(-30, 9, 0, now),
    end: at(-30, 9, 15, now),
    rrule: 'FREQ=WEEKLY;BYDAY=MO,WE,FR',
    alarm: { trigger: '-PT5M' },
  })
  const birthday = day(5, now)
  put(own, {
    uid: 'demo-birthday-bob@example.test',
    summary: "Bob Brown's Birthday",
    start: `1988${birthday.slice(4)}`,
    rrule: 'FREQ=YEARLY',
  })
  const shared = mailOf(world, bob).mailboxes.get('Calendar')
  put(
    shared,
    {
      uid: 'demo-bob-travel@example.test',
      summary: 'Bob travelling (Berlin)',
      start: day(8, now),
      end: day(9, now),
    },
    bob,
  )
  put(
    shared,
    {
      uid: 'demo-bob-training@example.test',
      summary: 'Sales training',
      start: at(11, 9, 0, now),
      end: at(11, 12, 0, now),
    },
    bob,
  )

  const review = eventCalendar({
    uid: 'demo-review@example.test',
    summary: 'Architecture review',
    location: 'Room 3',
    description: 'Walk through the new storage design.',
    start: at(3, 15, 0, now),
    end: at(3, 16, 30, now),
    organizer: BOB,
    attendees: [{ ...ALICE }, { ...TINA }],
  })
  storeItem(world, bob, shared, review)
  sendRequest(world, bob, review, [])

  const path = `private/zelvo-polls/${DEMO_POLL}.json`
  putFile(alice, path, Buffer.from(JSON.stringify(poll(now)), 'utf8'))
  const attrs = storageOf(alice).attrs
  attrs.set(path, { ...(attrs.get(path) ?? {}), accessPwd: 'Zq7mK2pX9aLw' })
}
