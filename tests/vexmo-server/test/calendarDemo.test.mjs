// The demo's calendars as a user of `scripts/run --demo` meets them: two calendars full for the
// month, the stand-up series, a birthday, bob's invitation (mail and tentative copy), bob's shared
// calendar and an open meeting poll.
import assert from 'node:assert/strict'
import { after, before, it } from 'node:test'
import { at, day } from '../calendar/build.mjs'
import { signIn, startServer } from './peer.mjs'

let server
before(async () => {
  server = await startServer(['--seed', 'demo'])
})
after(() => server.stop())

async function eventsOf(s, mailbox, n) {
  const calendar = `${mailbox}-CM-${n}`
  await s.ok('calendarOpen', { mailbox, calendar, encrypted: 'false' })
  const [answer] = await s.ok('findEvents', { calendar, timeFrom: at(-14, 0), timeTill: at(21, 0) })
  return answer.children.map((e) => ({
    ...e.attrs,
    summary: e.children.find((c) => c.tag === 'summary')?.text,
  }))
}

it('fills the calendars the calendar view shows', async () => {
  const alice = await signIn(server, 'alice')
  const calendars = await alice.ok('mailboxList', {
    filter: '*',
    pureFolder: 'no',
    mailboxClass: 'IPF.Appointment',
  })
  assert.deepEqual(
    calendars.map((c) => c.attrs.mailbox),
    ['Calendar', 'Work'],
  )
  const own = await eventsOf(alice, 'Calendar', 0)
  const work = await eventsOf(alice, 'Work', 1)
  assert.ok(own.length >= 15 && work.length >= 30, `${own.length} and ${work.length} events`)
  const standUps = work.filter((e) => e.summary === 'Team stand-up')
  assert.ok(standUps.length >= 12 && standUps.every((e) => e.recurrence === 'yes'))
  const [birthday] = own.filter((e) => e.summary === "Bob Brown's Birthday")
  assert.deepEqual([birthday.dateFrom, birthday.recurrence], [day(5), 'yes'])
  const [review] = own.filter((e) => e.summary === 'Architecture review')
  assert.deepEqual([review.busyStatus, review.organizer], ['TENTATIVE', 'no'])
  const shared = await eventsOf(alice, '~bob/Calendar', 2)
  assert.ok(shared.some((e) => e.summary === 'Sales training'))

  const mails = await server.control.get('calendar/mails', { to: 'alice@example.test' })
  assert.deepEqual(
    mails.map((m) => [m.sender, m.subject, m.delivered]),
    [['bob', 'Invitation: Architecture review', ['alice', 'tina']]],
  )

  const [polls] = await alice.ok('fileList', { directory: 'private/zelvo-polls' })
  const [name] = polls.children.map((c) => c.attrs.fileName)
  const [read] = await alice.ok('fileRead', { fileName: `private/zelvo-polls/${name}` })
  const poll = JSON.parse(read.text)
  assert.equal(poll.status, 'open')
  assert.deepEqual(
    poll.participants.map((p) => [p.email, p.responded]),
    [
      ['alice@example.test', true],
      ['bob@example.test', true],
      ['carol@partner.example', true],
      ['tina@example.test', false],
    ],
  )
})
