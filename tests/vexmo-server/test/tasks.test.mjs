// Task lists and notebooks on the test server: list sessions, publishing and listing tasks,
// assignment by mail with the attendee's answer kept on both sides, task mail put into INBOX by
// the control, notes written with replacesUID and read through the FORMAT page, and renames.
import assert from 'node:assert/strict'
import { after, before, beforeEach, describe, it } from 'node:test'
import { signIn, startServer } from './peer.mjs'

let server
let control
before(async () => {
  server = await startServer()
  control = server.control
})
after(() => server.stop())
beforeEach(() => control.post('reset'))

const XCAL = 'urn:ietf:params:xml:ns:xcal'

/** A task as the page builds it. */
function vtodo({ uid, summary, percent = 0, status, due, organizer, attendees = [] }) {
  const person = (tag, p) =>
    `<${tag} CN="${p.name ?? p.email}"${tag === 'attendee' ? ` ROLE="REQ-PARTICIPANT" RSVP="TRUE" PARTSTAT="${p.partstat ?? 'NEEDS-ACTION'}"` : ''}>MAILTO:${p.email}</${tag}>`
  return (
    `<iCalendar xmlns="${XCAL}"><vCalendar method="PUBLISH" prodid="ZQK" version="2.0"><vtodo>` +
    `<uid>${uid}</uid><summary>${summary}</summary><priority>5</priority>` +
    `<percent-complete>${percent}</percent-complete>${status ? `<status>${status}</status>` : ''}` +
    `${due ? `<due>${due}</due>` : ''}<sequence>0</sequence>` +
    `${organizer ? person('organizer', organizer) : ''}${attendees.map((a) => person('attendee', a)).join('')}` +
    '</vtodo></vCalendar></iCalendar><noMIME/>'
  )
}

const compact = (ms) => {
  const d = new Date(ms)
  const p = (n) => String(n).padStart(2, '0')
  return `${d.getFullYear()}${p(d.getMonth() + 1)}${p(d.getDate())}T120000`
}
const DAY = 86400000

async function openList(s, mailbox = 'Tasks', n = 0) {
  const calendar = `${mailbox}-TM-${n}`
  await s.ok('calendarOpen', { mailbox, calendar, encrypted: 'false' })
  return calendar
}

async function tasksOf(s, calendar, extra = {}) {
  const [tasks] = await s.ok('findTasks', {
    calendar,
    completed: 'yes',
    timeFrom: compact(Date.now() - 3 * DAY),
    timeTill: compact(Date.now() + 60 * DAY),
    ...extra,
  })
  return tasks.children.map((t) => ({
    UID: t.attrs.UID,
    organizer: t.attrs.organizer,
    summary: t.children[0].children.find((c) => c.tag === 'summary')?.text,
    vtodo: t.children[0],
  }))
}

/** The xCal of the newest message of INBOX as folderRead answers it. */
async function newestInvitation(s) {
  await s.ok('folderOpen', {
    mailbox: 'INBOX',
    folder: 'INBOX-T',
    sortField: 'INTERNALDATE',
    sortOrder: 'desc',
  })
  const mail = await control.get('mail/state', { user: s.user, mailbox: 'INBOX' })
  const uid = Math.max(...mail.messages.map((m) => m.uid))
  const answer = await s.ok('folderRead', { folder: 'INBOX-T', UID: uid, totalSizeLimit: '100000' })
  await s.ok('folderClose', { folder: 'INBOX-T' })
  const find = (e) => (e.tag === 'iCalendar' ? e : e.children.map(find).find(Boolean))
  return { uid, calendar: answer.map(find).find(Boolean) }
}

describe('task list sessions', () => {
  it('answers the session failures the page reacts to', async () => {
    const s = await signIn(server, 'alice')
    const cases = [
      ['findTasks', { calendar: 'Tasks-TM-0', completed: 'yes' }, 'calendar has not been opened'],
      ['calendarOpen', { mailbox: 'Nowhere', calendar: 'Nowhere-TM-0' }, 'unknown mailbox Nowhere'],
      ['calendarOpen', { mailbox: 'Tasks', calendar: 'Tasks-TM-0' }, null],
      ['calendarOpen', { mailbox: 'Tasks', calendar: 'Tasks-TM-0' }, 'calendar is already opened'],
      [
        'calendarRead',
        { calendar: 'Tasks-TM-0', UID: '99', totalSizeLimit: 100000 },
        'calendar item is not found',
      ],
      ['calendarPublish', { calendar: 'Tasks-TM-0' }, 'no vtodo in the request'],
      ['calendarClose', { calendar: 'Tasks-TM-0' }, null],
      ['calendarClose', { calendar: 'Tasks-TM-0' }, 'calendar has not been opened'],
    ]
    for (const [op, attrs, error] of cases) assert.equal(await s.fails(op, attrs), error, op)
  })

  it('publishes, lists within the window and republishes under the same item UID', async () => {
    const s = await signIn(server, 'alice')
    const calendar = await openList(s)
    const [published] = await s.ok(
      'calendarPublish',
      { calendar },
      vtodo({ uid: 't1', summary: 'Write report', due: compact(Date.now() + DAY) }),
    )
    await s.ok(
      'calendarPublish',
      { calendar },
      vtodo({ uid: 't2', summary: 'Old chore', due: compact(Date.now() - 30 * DAY) }),
    )
    await s.ok(
      'calendarPublish',
      { calendar },
      vtodo({ uid: 't3', summary: 'Done thing', percent: 100, status: 'COMPLETED' }),
    )
    const listed = await tasksOf(s, calendar)
    assert.deepEqual(
      listed.map((t) => [t.summary, t.organizer]),
      [
        ['Write report', 'yes'],
        ['Done thing', 'yes'],
      ],
    )
    assert.deepEqual(
      (await tasksOf(s, calendar, { completed: 'no' })).map((t) => t.summary),
      ['Write report'],
    )
    await s.ok(
      'calendarPublish',
      { calendar },
      vtodo({ uid: 't1', summary: 'Write the report', percent: 50, status: 'IN-PROCESS' }),
    )
    const [read] = await s.ok('calendarRead', {
      calendar,
      UID: published.attrs.UID,
      totalSizeLimit: 100000,
    })
    const todo = read.children[0].children[0].children.find((c) => c.tag === 'vtodo')
    assert.equal(read.children[0].attrs.xmlns, XCAL)
    assert.deepEqual(
      ['summary', 'percent-complete', 'status'].map(
        (n) => todo.children.find((c) => c.tag === n).text,
      ),
      ['Write the report', '50', 'IN-PROCESS'],
    )
    const [folder] = await s.ok('mailboxList', {
      filter: '*',
      pureFolder: 'no',
      mailboxClass: 'IPF.Task',
    })
    assert.deepEqual([folder.attrs.mailbox, folder.attrs.Messages], ['Tasks', '3'])
    await s.ok('calendarCancel', { calendar, UID: published.attrs.UID, sendRequests: 'no' })
    assert.deepEqual(
      (await tasksOf(s, calendar)).map((t) => t.summary),
      ['Done thing'],
    )
  })
})

describe('assigned tasks', () => {
  it('keeps the attendee’s answer on both sides through request and reply mail', async () => {
    const alice = await signIn(server, 'alice')
    const bob = await signIn(server, 'bob')
    const aliceList = await openList(alice)
    const bobList = await openList(bob)
    const task = {
      uid: 'shared-1',
      summary: 'Review slides',
      due: compact(Date.now() + 2 * DAY),
      organizer: { email: 'alice@example.test', name: 'Alice Adams' },
      attendees: [{ email: 'bob@example.test', name: 'Bob Brown' }],
    }
    await alice.ok('calendarPublish', { calendar: aliceList }, vtodo(task))
    const request = await newestInvitation(bob)
    assert.equal(request.calendar.children[0].attrs.method, 'REQUEST')
    const xml = request.calendar.node.toString()
    await bob.ok(
      'calendarAccept',
      { calendar: bobList, PARTSTAT: 'ACCEPTED', sendReply: 'yes', folder: 'INBOX-T' },
      xml,
    )
    const bobTasks = await control.get('tasks/state', { user: 'bob' })
    assert.deepEqual(bobTasks[0].attendees, [{ email: 'bob@example.test', partstat: 'ACCEPTED' }])
    const [listedForBob] = await tasksOf(bob, bobList)
    assert.equal(listedForBob.organizer, 'no')

    const reply = await newestInvitation(alice)
    assert.equal(reply.calendar.children[0].attrs.method, 'REPLY')
    await alice.ok(
      'calendarUpdate',
      { calendar: aliceList, sendReply: 'yes', folder: 'INBOX-T' },
      reply.calendar.node.toString(),
    )
    const aliceTasks = await control.get('tasks/state', { user: 'alice' })
    assert.deepEqual(aliceTasks[0].attendees, [{ email: 'bob@example.test', partstat: 'ACCEPTED' }])

    const progressed = vtodo({
      ...task,
      percent: 40,
      status: 'IN-PROCESS',
      attendees: [{ email: 'bob@example.test', partstat: 'ACCEPTED' }],
    })
    await bob.ok(
      'calendarAccept',
      { calendar: bobList, PARTSTAT: 'IN-PROCESS', sendReply: 'yes' },
      progressed,
    )
    assert.deepEqual(
      (await control.get('tasks/state', { user: 'bob' }))[0].attendees[0].partstat,
      'IN-PROCESS',
    )
    const update = await newestInvitation(alice)
    await alice.ok(
      'calendarUpdate',
      { calendar: aliceList, sendReply: 'yes' },
      update.calendar.node.toString(),
    )
    const after = (await control.get('tasks/state', { user: 'alice' }))[0]
    assert.deepEqual(
      [after.percent, after.status, after.attendees[0].partstat],
      ['40', 'IN-PROCESS', 'IN-PROCESS'],
    )

    await bob.ok('calendarDecline', { calendar: bobList, sendReply: 'no' }, progressed)
    assert.deepEqual(await control.get('tasks/state', { user: 'bob' }), [])
    assert.equal(
      await alice.fails(
        'calendarUpdate',
        { calendar: aliceList },
        vtodo({ ...task, uid: 'unknown' }),
      ),
      'calendar item is not found',
    )
  })

  it('puts task mail of each method into INBOX for the page to find', async () => {
    const s = await signIn(server, 'alice')
    for (const method of ['REQUEST', 'PUBLISH', 'REPLY']) {
      const { uids } = await control.post('tasks/invite', {
        user: 'alice',
        method,
        uid: `m-${method}`,
        summary: `Task ${method}`,
        count: 2,
      })
      assert.equal(uids.length, 2)
      const { calendar } = await newestInvitation(s)
      const vcal = calendar.children[0]
      const todo = vcal.children.find((c) => c.tag === 'vtodo')
      assert.equal(vcal.attrs.method, method)
      assert.equal(todo.children.find((c) => c.tag === 'uid').text, `m-${method}`)
      const attendee = todo.children.find((c) => c.tag === 'attendee')
      assert.equal(attendee.attrs.PARTSTAT, method === 'REPLY' ? 'ACCEPTED' : 'NEEDS-ACTION')
    }
    await assert.rejects(
      control.post('tasks/invite', { user: 'alice', method: 'CANCEL' }),
      /unknown method CANCEL/,
    )
  })
})

describe('notes', () => {
  const note = (title, body) =>
    '<EMail charset="utf-8">' +
    `<Subject>${title}</Subject><X-Mailer>Zelvo</X-Mailer><MIME-Version>1.0</MIME-Version>` +
    `<MIME type="text" subtype="plain" charset="utf-8">${body}</MIME></EMail>`

  it('writes a note again under a new UID and renders it on the FORMAT page', async () => {
    const s = await signIn(server, 'alice')
    const [book] = await s.ok('mailboxList', {
      filter: '*',
      pureFolder: 'no',
      mailboxClass: 'IPF.StickyNote',
    })
    assert.equal(book.attrs.mailbox, 'Notes')
    await s.ok('folderOpen', {
      mailbox: 'Notes',
      folder: 'Notes-N',
      mailboxClass: 'IPF.StickyNote',
      sortField: 'INTERNALDATE',
      sortOrder: 'desc',
    })
    const [first] = await s.ok(
      'messageAppend',
      { folder: 'Notes-N', flags: 'Seen', report: 'uid' },
      note('Groceries', 'milk'),
    )
    const [second] = await s.ok(
      'messageAppend',
      { folder: 'Notes-N', flags: 'Seen', report: 'uid', replacesUID: first.attrs.UID },
      note('Groceries &amp; more', 'milk\nbread &lt;fresh&gt;'),
    )
    assert.notEqual(second.attrs.UID, first.attrs.UID)
    const { messages } = await control.get('mail/state', { user: 'alice', mailbox: 'Notes' })
    assert.deepEqual(
      messages.map((m) => m.uid),
      [Number(second.attrs.UID)],
    )
    const r = await fetch(
      s.url(`FORMAT/zelvo/${encodeURIComponent('Notes-N')}/${second.attrs.UID}`),
    )
    const html = await r.text()
    assert.match(
      html,
      /<td class="rfcfieldname">Subject<\/td><td class="rfcfieldvalue">Groceries &amp; more<\/td>/,
    )
    assert.match(html, /<div class="letterText"><pre[^>]*>milk\nbread &lt;fresh&gt;<\/pre><\/div>/)
    const cases = [
      [`FORMAT/other/Notes-N/${second.attrs.UID}`, 404],
      [`FORMAT/zelvo/Unopened/${second.attrs.UID}`, 404],
      ['FORMAT/zelvo/Notes-N/999', 404],
    ]
    for (const [path, status] of cases)
      assert.equal((await fetch(s.url(path))).status, status, path)
  })

  it('renames a notebook with the notebooks below it, and refuses bad renames', async () => {
    const s = await signIn(server, 'alice')
    await s.ok('mailboxCreate', { mailbox: 'Journal', mailboxClass: 'IPF.StickyNote' })
    await s.ok('mailboxCreate', { mailbox: 'Journal/2026', mailboxClass: 'IPF.StickyNote' })
    await s.ok('mailboxRename', { mailbox: 'Journal', newMailbox: 'Diary' })
    const books = await s.ok('mailboxList', {
      filter: '*',
      pureFolder: 'no',
      mailboxClass: 'IPF.StickyNote',
    })
    assert.deepEqual(books.map((b) => b.attrs.mailbox).sort(), ['Diary', 'Diary/2026', 'Notes'])
    const cases = [
      [{ mailbox: 'Journal', newMailbox: 'X' }, 'unknown mailbox Journal'],
      [{ mailbox: 'Diary', newMailbox: 'Notes' }, 'mailbox already exists'],
      [{ mailbox: 'Diary', newMailbox: 'Diary/Inner' }, 'cannot move a mailbox into itself'],
      [{ mailbox: 'Diary' }, 'new mailbox name is missing'],
    ]
    for (const [attrs, error] of cases)
      assert.equal(await s.fails('mailboxRename', attrs), error, JSON.stringify(attrs))
  })
})
