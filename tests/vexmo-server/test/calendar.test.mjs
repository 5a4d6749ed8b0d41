// Event calendars on the test server: sessions and their errors, findEvents in the page's form
// (all-day, timed, series with changed and dropped instances), reading an item with its files,
// publishing (sequence rules, files from uploads and the storage, a failing publish), invitations
// between users with answers and cancellations, shared calendars under their access lists,
// sub-mailboxes, the pushes, the Zoom stand-in and the gateway's poll vote.
import assert from 'node:assert/strict'
import { after, before, beforeEach, describe, it } from 'node:test'
import { at, day, eventXml } from '../calendar/build.mjs'
import { signIn, startServer } from './peer.mjs'
import { attributesOf, childElements, parse } from '../src/xml.mjs'

let server
let control
before(async () => {
  server = await startServer()
  control = server.control
})
after(() => server.stop())
beforeEach(() => control.post('reset'))

const ALICE = { email: 'alice@example.test', name: 'Alice Adams' }
const BOB = { email: 'bob@example.test', name: 'Bob Brown' }
const range = { timeFrom: at(-14, 0), timeTill: at(30, 0) }

async function open(s, mailbox = 'Calendar', n = 0) {
  const calendar = `${mailbox}-CM-${n}`
  await s.ok('calendarOpen', { mailbox, calendar, encrypted: 'false' })
  return calendar
}

async function events(s, calendar, attrs = range) {
  const [answer] = await s.ok('findEvents', { calendar, ...attrs })
  assert.equal(answer.tag, 'events')
  return answer.children.map((e) => ({
    ...e.attrs,
    summary: e.children.find((c) => c.tag === 'summary')?.text,
  }))
}

const publish = (s, calendar, event, extra = '<noMIME/>', attrs = {}) =>
  s.request('calendarPublish', { calendar, ...attrs }, eventXml(event) + extra)

const stored = async (user, mailbox = 'Calendar') =>
  control.get('calendar/events', { user, mailbox })

describe('calendar sessions', () => {
  it('answers the errors the page recovers from', async () => {
    const alice = await signIn(server, 'alice')
    const steps = [
      ['findEvents', { calendar: 'Calendar-CM-0' }, 'calendar has not been opened'],
      ['calendarOpen', { mailbox: 'Nowhere', calendar: 'Nowhere-CM-0' }, 'unknown mailbox Nowhere'],
      ['calendarOpen', { mailbox: 'Calendar', calendar: 'Calendar-CM-0' }, null],
      [
        'calendarOpen',
        { mailbox: 'Calendar', calendar: 'Calendar-CM-0' },
        'calendar is already opened',
      ],
      ['findEvents', { calendar: 'Calendar-CM-0' }, null],
      ['calendarClose', { calendar: 'Calendar-CM-0' }, null],
      ['calendarRead', { calendar: 'Calendar-CM-0', UID: '1' }, 'calendar has not been opened'],
      ['calendarOpen', { mailbox: 'Calendar', calendar: 'Calendar-CM-0' }, null],
    ]
    for (const [op, attrs, error] of steps)
      assert.equal(await alice.fails(op, attrs), error, `${op} ${JSON.stringify(attrs)}`)
    const other = await signIn(server, 'alice')
    assert.equal(
      await other.fails('findEvents', { calendar: 'Calendar-CM-0' }),
      'calendar has not been opened',
    )
  })
})

describe('findEvents', () => {
  it('answers events in the form the page maps', async () => {
    const alice = await signIn(server, 'alice')
    const found = await events(alice, await open(alice))
    const byName = (name) => found.filter((e) => e.summary === name)
    const [kickoff] = byName('Project kick-off')
    assert.match(kickoff.UID, /^\d+$/)
    assert.deepEqual(
      [
        kickoff.itemUID,
        kickoff.sequence,
        kickoff.organizer,
        kickoff.busyStatus,
        kickoff.timeFrom,
        kickoff.timeTill,
      ],
      ['seed-kickoff@example.test', '2', 'yes', 'BUSY', at(1, 10), at(1, 11)],
    )
    assert.equal(kickoff.recurrence, undefined)
    const [holiday] = byName('Company holiday')
    assert.deepEqual(
      [holiday.dateFrom, holiday.dateTill, holiday.timeFrom],
      [day(3), day(3), undefined],
    )
    const invitations = found.filter((e) => e.busyStatus === 'TENTATIVE')
    assert.deepEqual(
      invitations.map((e) => [e.summary, e.organizer]),
      [
        ['Design workshop', 'no'],
        ['Quarterly planning', 'no'],
      ],
    )
    const sync = byName('Weekly sync')
    assert.deepEqual(
      sync.map((e) => [e.timeFrom, e.recurrence, e.recurrenceId]),
      [-7, 0, 7, 14, 21, 28].map((d) => [at(d, 9), 'yes', undefined]),
    )
    assert.ok(new Set(sync.map((e) => e.UID)).size === 1, 'one item for the whole series')
    const starts = found.map((e) => e.timeFrom ?? `${e.dateFrom}T000000`)
    assert.deepEqual(starts, [...starts].sort(), 'in order of their start')
  })

  it('narrows by range, text and limit', async () => {
    const alice = await signIn(server, 'alice')
    const calendar = await open(alice)
    const cases = [
      [{ timeFrom: at(1, 10, 30), timeTill: at(1, 10, 45) }, ['Project kick-off']],
      [{ timeFrom: at(1, 11), timeTill: at(1, 12) }, []],
      [{ timeFrom: `${day(3)}T235900`, timeTill: at(4, 0) }, ['Company holiday']],
      [{ ...range, text: 'WORKSHOP' }, ['Design workshop']],
      [{ ...range, text: 'studio' }, ['Design workshop']],
      [{ timeFrom: at(-14, 0), timeTill: at(2, 0), limit: '2' }, ['Weekly sync', 'Weekly sync']],
    ]
    for (const [attrs, names] of cases)
      assert.deepEqual(
        (await events(alice, calendar, attrs)).map((e) => e.summary),
        names,
        JSON.stringify(attrs),
      )
    assert.equal(
      await alice.fails('findEvents', { calendar, timeFrom: 'yesterday' }),
      'invalid time range',
    )
  })

  it('follows an endless series for two years when the range is open', async () => {
    await control.post('calendar/event', {
      user: 'alice',
      event: {
        uid: 'daily@zelvo',
        summary: 'Daily',
        start: at(0, 7),
        end: at(0, 8),
        rrule: 'FREQ=DAILY',
      },
    })
    const alice = await signIn(server, 'alice')
    const daily = (await events(alice, await open(alice), {})).filter((e) => e.summary === 'Daily')
    assert.ok(daily.length >= 729 && daily.length <= 731, `${daily.length} days`)
    const weekly = (await events(alice, 'Calendar-CM-0', {})).filter(
      (e) => e.summary === 'Weekly sync',
    )
    assert.equal(weekly.length, 10)
    const many = Array.from({ length: 3 }, (_, i) => ({
      uid: `many-${i}@zelvo`,
      summary: `Many ${i}`,
      start: day(i + 1),
    }))
    const { itemUIDs } = await control.post('calendar/event', { user: 'alice', events: many })
    assert.equal(itemUIDs.length, 3)
    const listed = await events(alice, 'Calendar-CM-0', { text: 'many' })
    assert.deepEqual(
      listed.map((e) => [e.summary, e.dateFrom]),
      many.map((e) => [e.summary, e.start]),
    )
  })
})

describe('reading an item', () => {
  it('answers the vevent as stored and its files, which download by the calendar session', async () => {
    const alice = await signIn(server, 'alice')
    const calendar = await open(alice)
    const found = await events(alice, calendar)
    const uidOf = (name) => found.find((e) => e.summary === name).UID
    const [kickoff] = await alice.ok('calendarRead', {
      calendar,
      UID: uidOf('Project kick-off'),
      totalSizeLimit: '10000000',
    })
    const vevent = kickoff.node.getElementsByTagName('vevent')[0]
    const kid = (name) => [...vevent.childNodes].filter((c) => c.localName === name)
    assert.equal(kid('description')[0].textContent, 'Goals & roles for the <new> project')
    assert.deepEqual(
      kid('attendee').map((a) => [
        a.textContent,
        a.getAttribute('CN'),
        a.getAttribute('PARTSTAT'),
        a.getAttribute('RSVP'),
        a.getAttribute('ROLE'),
      ]),
      [
        ['MAILTO:bob@example.test', 'Bob Brown', 'ACCEPTED', 'TRUE', 'REQ-PARTICIPANT'],
        ['MAILTO:tina@example.test', 'Tina Turner', 'NEEDS-ACTION', 'FALSE', 'OPT-PARTICIPANT'],
      ],
    )
    assert.equal(kid('organizer')[0].getAttribute('CN'), 'Alice Adams')
    const alarm = kid('valarm')[0]
    assert.equal(alarm.getElementsByTagName('trigger')[0].textContent, '-PT15M')
    assert.equal(kid('sequence')[0].textContent, '2')

    const [holiday] = await alice.ok('calendarRead', { calendar, UID: uidOf('Company holiday') })
    assert.equal(holiday.node.getElementsByTagName('dtstart')[0].getAttribute('value'), 'DATE')

    const [budget] = await alice.ok('calendarRead', { calendar, UID: uidOf('Budget review') })
    const leaves = [...budget.node.getElementsByTagName('MIME')].filter(
      (m) => m.getAttribute('type') !== 'multipart',
    )
    const parts = leaves.map((m) => [
      m.getAttribute('type'),
      m.getAttribute('subtype'),
      m.getAttribute('partID'),
      m.getAttribute('disposition-filename'),
      m.getAttribute('estimatedSize'),
    ])
    assert.deepEqual(parts, [
      ['text', 'calendar', '1', null, null],
      ['application', 'pdf', '2', 'agenda.pdf', '24'],
      ['text', 'plain', '3', 'notes.txt', '19'],
    ])
    const download = (part, session = calendar) =>
      fetch(
        alice.url(
          `MIME/${session}/${uidOf('Budget review')}-${part}-B/${encodeURIComponent('notes.txt')}`,
        ),
      )
    const notes = await download('3')
    assert.equal(notes.headers.get('content-type'), 'text/plain')
    assert.equal(await notes.text(), 'Bring the numbers.\n')
    assert.equal((await download('9')).status, 404)
    assert.equal((await download('3', 'Calendar-CM-7')).status, 404)
    assert.equal(
      await alice.fails('calendarRead', { calendar, UID: '999' }),
      'calendar item is not found',
    )
  })
})

async function upload(s, id, name, text) {
  const boundary = '----zelvo'
  const body =
    `--${boundary}\r\nContent-Disposition: form-data; name="fileData"; filename="${name}"\r\n` +
    `Content-Type: application/octet-stream\r\n\r\n${text}\r\n--${boundary}--\r\n`
  const r = await fetch(s.url(`UPLOAD/${id}`), { method: 'POST', body })
  assert.equal(r.status, 200)
}

describe('publishing', () => {
  const event = (sequence, extra = {}) => ({
    uid: 'pub-1@zelvo',
    summary: 'Review',
    start: at(5, 10),
    end: at(5, 11),
    sequence,
    ...extra,
  })

  it('stores new and newer items and refuses an older sequence', async () => {
    const alice = await signIn(server, 'alice')
    const calendar = await open(alice)
    const first = await publish(alice, calendar, event(0))
    assert.equal(first.error, null)
    assert.match(first.elements[0].attrs.UID, /^\d+$/)
    assert.equal(
      (await publish(alice, calendar, event(1, { summary: 'Review, moved' }))).error,
      null,
    )
    assert.equal(
      (await publish(alice, calendar, event(0))).error,
      'newer iCalendar item already exists',
    )
    await control.post('calendar/sequence', { user: 'alice', uid: 'pub-1@zelvo', sequence: 7 })
    assert.equal(
      (await publish(alice, calendar, event(2))).error,
      'newer iCalendar item already exists',
    )
    assert.equal((await publish(alice, calendar, event(8))).error, null)
    const item = (await stored('alice')).find((e) => e.uid === 'pub-1@zelvo')
    assert.deepEqual(
      [item.summary, item.sequence, item.itemUID],
      ['Review', '8', Number(first.elements[0].attrs.UID)],
    )
  })

  it('fails the publishes the control names, once each', async () => {
    const alice = await signIn(server, 'alice')
    const calendar = await open(alice)
    await control.post('calendar/fail-publish', {
      user: 'alice',
      count: 2,
      error: 'quota exceeded',
    })
    assert.equal((await publish(alice, calendar, event(0))).error, 'quota exceeded')
    assert.equal((await publish(alice, calendar, event(0))).error, 'quota exceeded')
    assert.equal((await publish(alice, calendar, event(0))).error, null)
    await control.post('calendar/fail-publish', {})
    assert.equal(
      (await publish(alice, calendar, event(1))).error,
      'calendar item could not be stored',
    )
  })

  it('keeps the files the request names: uploads, storage files, none', async () => {
    const alice = await signIn(server, 'alice')
    const calendar = await open(alice)
    await upload(alice, 'cal-reup-1-abcdef', 'minutes.txt', 'Minutes of the last review')
    await alice.ok(
      'fileWrite',
      { fileName: 'Documents/plan.csv', type: 'binary' },
      `<base64>${Buffer.from('a,b\n1,2\n').toString('base64')}</base64>`,
    )
    const files = (extra) => publish(alice, calendar, event(0), extra)
    const named = async () => (await stored('alice')).find((e) => e.uid === 'pub-1@zelvo').files
    assert.equal(
      (
        await files(
          '<MIME UploadID="cal-reup-1-abcdef"/><MIME fileName="Documents/plan.csv" type="text" subType="csv" disposition-filename="plan &amp; budget.csv"/>',
        )
      ).error,
      null,
    )
    assert.deepEqual(await named(), [
      { name: 'minutes.txt', type: 'text/plain', size: 26 },
      { name: 'plan & budget.csv', type: 'text/csv', size: 8 },
    ])
    const refused = [
      ['<MIME UploadID="nope"/>', 'unknown upload nope'],
      ['<MIME fileName="Documents/none.txt"/>', 'no such file Documents/none.txt'],
      ['<MIME fileName="~bob/private/secret.txt"/>', 'access denied'],
    ]
    for (const [extra, error] of refused) assert.equal((await files(extra)).error, error, extra)
    assert.equal((await files('<noMIME/>')).error, null)
    assert.deepEqual(await named(), [])
  })

  it('changes and drops single instances of a series', async () => {
    const alice = await signIn(server, 'alice')
    const calendar = await open(alice)
    const moved = {
      uid: 'seed-sync@example.test',
      summary: 'Weekly sync (moved)',
      start: at(7, 11),
      end: at(7, 12),
      sequence: 1,
    }
    const override = eventXml(moved).replace(
      '<uid',
      `<recurrenceId xmlns="">${at(7, 9)}</recurrenceId><uid`,
    )
    assert.equal(
      (await alice.request('calendarPublish', { calendar }, `${override}<noMIME/>`)).error,
      null,
    )
    const uid = (await events(alice, calendar)).find((e) => e.summary === 'Weekly sync').UID
    await alice.ok('calendarCancel', {
      calendar,
      UID: uid,
      sendRequests: 'no',
      recurrenceId: at(14, 9),
    })
    const sync = (await events(alice, calendar)).filter(
      (e) => e.itemUID === 'seed-sync@example.test',
    )
    assert.deepEqual(
      sync.map((e) => [e.summary, e.timeFrom, e.recurrenceId]),
      [
        ['Weekly sync', at(-7, 9), undefined],
        ['Weekly sync', at(0, 9), undefined],
        ['Weekly sync (moved)', at(7, 11), at(7, 9)],
        ['Weekly sync', at(21, 9), undefined],
        ['Weekly sync', at(28, 9), undefined],
      ],
    )
    const series = {
      uid: 'seed-sync@example.test',
      summary: 'Weekly sync, new room',
      start: at(-7, 9),
      end: at(-7, 9, 30),
      rrule: 'FREQ=WEEKLY;COUNT=10',
      sequence: 1,
    }
    assert.equal((await publish(alice, calendar, series)).error, null)
    const kept = (await events(alice, calendar)).filter(
      (e) => e.itemUID === 'seed-sync@example.test',
    )
    assert.deepEqual(
      kept.map((e) => e.summary),
      [
        'Weekly sync, new room',
        'Weekly sync, new room',
        'Weekly sync (moved)',
        'Weekly sync, new room',
        'Weekly sync, new room',
      ],
      'a series published again keeps its dropped and changed instances',
    )
    await alice.ok('calendarCancel', { calendar, UID: uid, sendRequests: 'no' })
    assert.deepEqual(
      (await events(alice, calendar)).filter((e) => e.itemUID === 'seed-sync@example.test'),
      [],
    )
  })
})

describe('invitations', () => {
  const meeting = (sequence = 0) => ({
    uid: 'inv-1@zelvo',
    summary: 'Roadmap',
    start: at(8, 10),
    end: at(8, 11),
    organizer: ALICE,
    attendees: [{ ...BOB }, { email: 'carol@partner.example', name: 'Carol' }],
    sequence,
  })

  it('mails the request, leaves a tentative copy, and carries the answers back', async () => {
    const alice = await signIn(server, 'alice')
    const bob = await signIn(server, 'bob')
    const calendar = await open(alice)
    assert.equal(
      (await publish(alice, calendar, meeting(), '<noMIME/>', { sendRequests: 'yes' })).error,
      null,
    )
    const [request] = await control.get('calendar/mails', { to: 'bob@example.test' })
    assert.deepEqual([request.subject, request.delivered], ['Invitation: Roadmap', ['bob']])
    assert.match(request.mime, /METHOD:REQUEST/)
    assert.equal((await control.get('calendar/mails', { to: 'carol@partner.example' })).length, 1)
    const copy = (await stored('bob')).find((e) => e.uid === 'inv-1@zelvo')
    assert.equal(copy.busystatus, 'TENTATIVE')

    const bobCalendar = await open(bob)
    const [invited] = (await events(bob, bobCalendar)).filter((e) => e.itemUID === 'inv-1@zelvo')
    assert.deepEqual([invited.busyStatus, invited.organizer], ['TENTATIVE', 'no'])
    const [read] = await bob.ok('calendarRead', { calendar: bobCalendar, UID: invited.UID })
    const body = read.node.getElementsByTagName('iCalendar')[0].toString()
    await bob.ok(
      'calendarAccept',
      { calendar: bobCalendar, PARTSTAT: 'ACCEPTED', sendReply: 'yes' },
      body,
    )
    const answered = (await stored('alice')).find((e) => e.uid === 'inv-1@zelvo')
    assert.deepEqual(
      answered.attendees.map((a) => [a.email, a.partstat]),
      [
        ['bob@example.test', 'ACCEPTED'],
        ['carol@partner.example', 'NEEDS-ACTION'],
      ],
    )
    assert.equal((await stored('bob')).find((e) => e.uid === 'inv-1@zelvo').busystatus, 'BUSY')
    const [reply] = await control.get('calendar/mails', { to: 'alice@example.test', from: 'bob' })
    assert.equal(reply.subject, 'Accepted: Roadmap')

    assert.equal(
      (await publish(alice, calendar, meeting(1), '<noMIME/>', { sendRequests: 'yes' })).error,
      null,
    )
    assert.equal(
      await bob.fails(
        'calendarAccept',
        { calendar: bobCalendar, PARTSTAT: 'TENTATIVE', sendReply: 'yes' },
        body,
      ),
      'newer iCalendar item already exists',
    )
    await alice.ok('calendarCancel', { calendar, UID: answered.itemUID, sendRequests: 'yes' })
    assert.equal((await stored('bob')).find((e) => e.uid === 'inv-1@zelvo').status, 'CANCELLED')
    assert.deepEqual(
      (await control.get('calendar/mails', { to: 'bob@example.test' })).map((m) => m.subject),
      ['Invitation: Roadmap', 'Invitation: Roadmap', 'Cancelled: Roadmap'],
    )
  })

  it('declining removes the copy; an answer takes the attachments of the invitation mail', async () => {
    const bob = await signIn(server, 'bob')
    await control.post('calendar/invite', {
      from: 'alice',
      event: { ...meeting(), attendees: [{ ...BOB }] },
      files: [
        {
          name: 'slides.pdf',
          type: 'application/pdf',
          base64: Buffer.from('%PDF slides').toString('base64'),
        },
      ],
    })
    await bob.ok('folderOpen', { folder: 'INBOX-MM-1', mailbox: 'INBOX' })
    const [inbox] = await bob.ok(
      'folderBrowse',
      { folder: 'INBOX-MM-1' },
      '<index from="0" till="50"/>',
    )
    assert.ok(inbox)
    const uid = (await control.get('mail/state', { user: 'bob', mailbox: 'INBOX' })).messages.at(
      -1,
    ).uid
    const calendar = await open(bob)
    const body = eventXml({ ...meeting(), attendees: [{ ...BOB }] })
    await bob.ok(
      'calendarAccept',
      { calendar, PARTSTAT: 'TENTATIVE', sendReply: 'no', folder: 'INBOX-MM-1' },
      `${body}<copyMIME folder="INBOX-MM-1" UID="${uid}" partID="2"/>`,
    )
    const copy = (await stored('bob')).find((e) => e.uid === 'inv-1@zelvo')
    assert.deepEqual(
      [copy.busystatus, copy.files],
      ['TENTATIVE', [{ name: 'slides.pdf', type: 'application/pdf', size: 11 }]],
    )
    await bob.ok('calendarDecline', { calendar, PARTSTAT: 'DECLINED', sendReply: 'yes' }, body)
    assert.equal(
      (await stored('bob')).find((e) => e.uid === 'inv-1@zelvo'),
      undefined,
    )
    const alice = (await stored('alice')).find((e) => e.uid === 'inv-1@zelvo')
    assert.deepEqual(alice.attendees, [{ email: 'bob@example.test', partstat: 'DECLINED' }])
  })
  it('an outside organiser invites local users by mail and their calendars', async () => {
    await control.post('calendar/invite', {
      from: 'mallory@outside.example',
      name: 'Mallory',
      event: {
        uid: 'outside@outside.example',
        summary: 'Your files',
        description: '[eventfiles:~alice/private|rw]',
        start: at(2, 16),
        end: at(2, 17),
        attendees: [{ ...ALICE }, { ...BOB }],
      },
    })
    for (const user of ['alice', 'bob']) {
      const copy = (await stored(user)).find((e) => e.uid === 'outside@outside.example')
      assert.equal(copy.busystatus, 'TENTATIVE', user)
    }
    const [mail] = await control.get('calendar/mails', { to: 'alice@example.test' })
    assert.deepEqual(
      [mail.sender, mail.from, mail.delivered],
      ['mallory@outside.example', 'mallory@outside.example', ['alice', 'bob']],
    )
  })

  it("applies an outside attendee's reply from INBOX to the organiser's event", async () => {
    const alice = await signIn(server, 'alice')
    const calendar = await open(alice)
    await publish(alice, calendar, meeting(), '<noMIME/>', { sendRequests: 'no' })
    const reply = eventXml({
      ...meeting(),
      attendees: [
        { email: 'carol@partner.example', partstat: 'TENTATIVE' },
        { email: 'dave@partner.example', partstat: 'ACCEPTED' },
      ],
    })
    await alice.ok('calendarUpdate', { calendar, folder: 'INBOX-MM-1', sendReply: 'no' }, reply)
    const item = (await stored('alice')).find((e) => e.uid === 'inv-1@zelvo')
    assert.deepEqual(
      item.attendees.map((a) => [a.email, a.partstat]),
      [
        ['bob@example.test', 'NEEDS-ACTION'],
        ['carol@partner.example', 'TENTATIVE'],
        ['dave@partner.example', 'ACCEPTED'],
      ],
    )
    const unknown = eventXml({ ...meeting(), uid: 'nobody@zelvo' })
    assert.equal(
      await alice.fails('calendarUpdate', { calendar }, unknown),
      'calendar item is not found',
    )
  })
})

describe('submitted mail', () => {
  it('keeps what the page submits, also to outside addresses, for the tests to read', async () => {
    const alice = await signIn(server, 'alice')
    const request =
      '<syncRequest><title>Subscribe: Calendar</title><request>mailboxSubscribe</request>' +
      '<params>~alice/Calendar</params></syncRequest>'
    await alice.ok(
      'messageSubmit',
      {},
      '<EMail><X-Autogenerated>sharing notification</X-Autogenerated><From>alice</From>' +
        '<Subject>Access Control List: Calendar</Subject><To>carol@partner.example</To>' +
        '<MIME type="multipart" subtype="mixed">' +
        '<MIME type="text" subtype="html" charset="utf-8">&lt;p&gt;granted&lt;/p&gt;</MIME>' +
        `<MIME type="application" subtype="zelvo+xml" charset="utf-8" disposition="inline">${request}</MIME>` +
        '</MIME></EMail>',
    )
    const [mail] = await control.get('calendar/mails', { to: 'carol@partner.example' })
    assert.deepEqual(
      [mail.sender, mail.subject, mail.delivered],
      ['alice', 'Access Control List: Calendar', []],
    )
    assert.ok(mail.mime.includes(request))
    await control.post('reset')
    assert.deepEqual(await control.get('calendar/mails', {}), [])
  })
})

describe('shared calendars', () => {
  it('follow the owner access list on every request', async () => {
    const alice = await signIn(server, 'alice')
    const bob = await signIn(server, 'bob')
    const bobCal = await open(alice, '~bob/Calendar')
    assert.deepEqual(
      (await events(alice, bobCal)).map((e) => [e.summary, e.organizer]),
      [
        ['Dentist', 'no'],
        ['Design workshop', 'no'],
      ],
    )
    const mine = { uid: 'x@zelvo', summary: 'Mine', start: at(1, 8), end: at(1, 9) }
    assert.equal((await publish(alice, bobCal, mine)).error, 'access denied')
    const dentist = (await events(alice, bobCal))[0].UID
    assert.equal(
      await alice.fails('calendarCancel', { calendar: bobCal, UID: dentist }),
      'access denied',
    )
    assert.equal(
      await bob.fails('calendarOpen', { mailbox: '~alice/Calendar', calendar: 'x-CM-0' }),
      'access denied',
    )
    const listed = async (s, filter) =>
      (await s.ok('mailboxList', { filter, pureFolder: 'no' }))
        .filter((m) => m.tag === 'mailbox')
        .map((m) => [m.attrs.mailbox, m.attrs.Class])
    assert.deepEqual(await listed(alice, '~bob/Calendar'), [['~bob/Calendar', 'IPF.Appointment']])
    assert.deepEqual(await listed(bob, '~alice/Calendar'), [])
    const refused = [
      ['mailboxCreate', { mailbox: '~bob/Calendar/Mine', mailboxClass: 'IPF.Appointment' }],
      ['mailboxCreate', { mailbox: '~bob/Top' }],
      ['mailboxRemove', { mailbox: '~bob/Calendar' }],
      ['mailboxRename', { mailbox: '~bob/Calendar', newMailbox: '~bob/Old' }],
    ]
    for (const [op, attrs] of refused)
      assert.equal(await alice.fails(op, attrs), 'access denied', op)

    await bob.ok(
      'mailboxACLUpdate',
      { mailbox: 'Calendar' },
      '<aclElem pattern="alice@example.test">lrswicd</aclElem>',
    )
    assert.equal((await publish(alice, bobCal, mine)).error, null)
    assert.deepEqual(
      (await stored('bob')).map((e) => e.summary),
      ['Dentist', 'Design workshop', 'Mine'],
    )
    await alice.ok('mailboxCreate', {
      mailbox: '~bob/Calendar/Mine',
      mailboxClass: 'IPF.Appointment',
    })
    assert.deepEqual(
      (await bob.ok('mailboxList', { filter: 'Calendar*', mailboxClass: 'IPF.Appointment' })).map(
        (m) => m.attrs.mailbox,
      ),
      ['Calendar', 'Calendar/Mine'],
    )
    assert.equal(
      await alice.fails('mailboxRemove', { mailbox: '~bob/Calendar' }),
      'sub-mailboxes exist',
    )
  })

  it('lists the subscriptions the calendar list starts from', async () => {
    const alice = await signIn(server, 'alice')
    const own = await alice.ok('mailboxList', {
      filter: '*',
      pureFolder: 'no',
      mailboxClass: 'IPF.Appointment',
    })
    assert.deepEqual(
      own.map((m) => m.attrs.mailbox),
      ['Calendar'],
    )
    const subs = await alice.ok('mailboxSubList', {})
    assert.ok(subs.some((s) => s.attrs.mailbox === '~bob/Calendar'))
  })
})

describe('calendar mailboxes', () => {
  it('refuses to remove a calendar with sub-calendars unless asked for them', async () => {
    const alice = await signIn(server, 'alice')
    for (const mailbox of ['Trips', 'Trips/2027'])
      await alice.ok('mailboxCreate', { mailbox, mailboxClass: 'IPF.Appointment' })
    assert.equal(await alice.fails('mailboxRemove', { mailbox: 'Trips' }), 'sub-mailboxes exist')
    await alice.ok('mailboxRename', { mailbox: 'Trips', newMailbox: 'Travel', children: 'yes' })
    await alice.ok('mailboxRemove', { mailbox: 'Travel', children: 'yes' })
    const left = await alice.ok('mailboxList', { filter: '*', mailboxClass: 'IPF.Appointment' })
    assert.deepEqual(
      left.map((m) => m.attrs.mailbox),
      ['Calendar'],
    )
  })
})

/** The attributes of the first pushed element of each tag, polled until all arrived. */
async function pushes(s, tags) {
  const seen = {}
  let ack = 0
  while (tags.some((t) => !seen[t])) {
    const r = await fetch(s.url(`?ackSeq=${ack}&maxWait=20`))
    const root = parse(await r.text()).documentElement
    ack = Number(root.getAttribute('respSeq') || ack)
    for (const e of childElements(root)) seen[e.tagName] ??= attributesOf(e)
  }
  return seen
}

describe('pushes', () => {
  it('tells open calendars, the owner and the subscribers of a change', async () => {
    const alice = await signIn(server, 'alice')
    const watcher = await signIn(server, 'alice')
    const bob = await signIn(server, 'bob')
    const watched = await open(watcher, 'Calendar', 3)
    const calendar = await open(alice)
    await publish(alice, calendar, {
      uid: 'push@zelvo',
      summary: 'Pushed',
      start: at(1, 8),
      end: at(1, 9),
    })
    const pushed = await pushes(watcher, ['calendarReport', 'mailboxModified'])
    assert.deepEqual(
      [pushed.calendarReport.calendar, pushed.calendarReport.mode],
      [watched, 'added'],
    )
    assert.equal(pushed.mailboxModified.mailbox, 'Calendar')

    const bobCalendar = await open(bob)
    await publish(bob, bobCalendar, {
      uid: 'bob-push@zelvo',
      summary: 'Bob’s',
      start: at(1, 8),
      end: at(1, 9),
    })
    const shared = await alice.waitFor('mailboxModified')
    assert.equal(shared.element.attrs.mailbox, '~bob/Calendar')
  })
})

describe('the Zoom stand-in', () => {
  const call = (s, url, body) =>
    s.request(
      'retrieveURL',
      {
        url,
        timeout: '30',
        method: body ? 'POST' : 'GET',
        'Content-Type': 'application',
        'Content-Subtype': 'json',
      },
      body
        ? `<body>${JSON.stringify(body).replace(/&/g, '&amp;').replace(/</g, '&lt;')}</body>`
        : '',
    )
  const credentials = { accountId: 'acc', clientId: 'cid', clientSecret: 'secret' }
  const create = 'http://127.0.0.1:5001/api/zoom/create-meeting'

  it('answers as the helper service would', async () => {
    const alice = await signIn(server, 'alice')
    const made = await call(alice, create, {
      title: 'Roadmap',
      duration: 45,
      timezone: 'Europe/Berlin',
      credentials,
      start_time: '2027-01-05T10:00:00',
    })
    assert.equal(made.elements[0].attrs.responseCode, '200')
    const meeting = JSON.parse(made.elements[0].text)
    assert.equal(meeting.success, true)
    assert.equal(meeting.topic, 'Roadmap')
    assert.match(meeting.join_url, new RegExp(`^https://zoom\\.example/j/${meeting.id}`))
    assert.equal(meeting.settings.global_dial_in_numbers[0].country, 'DE')
    const cases = [
      [{}, { title: 'x', credentials: { accountId: 'a' } }, '401', 'invalid Zoom credentials'],
      [
        { mode: 'error', error: 'user not licensed' },
        { title: 'x', credentials },
        '200',
        'user not licensed',
      ],
      [{ mode: 'status' }, { title: 'x', credentials }, '500', null],
    ]
    for (const [mode, body, code, error] of cases) {
      await control.post('calendar/zoom', mode)
      const answer = await call(alice, create, body)
      assert.equal(answer.elements[0].attrs.responseCode, code, JSON.stringify(mode))
      if (error) assert.equal(JSON.parse(answer.elements[0].text).error, error)
    }
    assert.equal((await call(alice, 'http://127.0.0.1:5001')).elements[0].attrs.responseCode, '200')
    await control.post('calendar/zoom', { mode: 'down' })
    assert.equal(
      (await call(alice, 'http://127.0.0.1:5001')).error,
      'cannot retrieve http://127.0.0.1:5001: connection refused',
    )
    const { requests } = await control.get('calendar/zoom')
    assert.equal(requests[0].contentType, 'application/json')
    assert.equal(JSON.parse(requests[0].body).credentials.clientSecret, 'secret')
  })
})

describe('poll votes', () => {
  it('writes an outside participant vote as the gateway does, the other rows untouched', async () => {
    const alice = await signIn(server, 'alice')
    const poll = {
      id: 'poll-1',
      title: 'Offsite',
      slots: [{ id: 's-1' }, { id: 's-2' }],
      participants: [
        { email: 'alice@example.test', votes: { 's-1': 'preferred' }, responded: true },
        { email: 'carol@partner.example', votes: {}, responded: false },
      ],
    }
    const fileName = 'private/zelvo-polls/poll-1.json'
    await alice.ok('fileDirCreate', { fileName: 'private/zelvo-polls' })
    await alice.ok(
      'fileWrite',
      { fileName, type: 'binary' },
      `<base64>${Buffer.from(JSON.stringify(poll)).toString('base64')}</base64>`,
    )
    await control.post('calendar/vote', {
      owner: 'alice',
      poll: 'poll-1',
      email: 'Carol@partner.example',
      votes: { 's-2': 'available' },
    })
    const [read] = await alice.ok('fileRead', { fileName })
    const base64 = read.children.find((c) => c.tag === 'base64')
    const after = JSON.parse(
      base64 ? Buffer.from(base64.text, 'base64').toString('utf8') : read.text,
    )
    assert.deepEqual(after.participants, [
      poll.participants[0],
      { email: 'carol@partner.example', votes: { 's-2': 'available' }, responded: true },
    ])
    const refused = [
      [{ email: 'dave@x.example', votes: {} }, /not invited/],
      [{ email: 'carol@partner.example', votes: { 's-9': 'available' } }, /bad vote/],
      [{ email: 'carol@partner.example', votes: { 's-1': 'maybe' } }, /bad vote/],
    ]
    for (const [spec, error] of refused)
      await assert.rejects(
        control.post('calendar/vote', { owner: 'alice', poll: 'poll-1', ...spec }),
        error,
      )
  })
})
