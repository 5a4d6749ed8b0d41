// The demo's files, task lists and notebooks for alice: documents in folders, a folder shared with
// bob and tina, one of bob's folders shared with her and subscribed, a public link, a file bob
// has locked, two task lists with a task bob assigned to her (and its invitation in INBOX), and
// two notebooks.
import { appendMessage, mailOf, newMailbox } from '../mail/store.mjs'
import { TEMPLATES } from '../files/templates.mjs'
import { attrsOf, lockOwner, makeDirs, newToken, putFile, storageOf } from '../files/storage.mjs'
import { xcalElement } from '../tasks/ical.mjs'
import { deliverTaskMail, taskText } from '../tasks/index.mjs'
import { storeTask } from '../tasks/store.mjs'
import { barChartPng, csv, textPdf } from './files.mjs'

const DAY = 86400000

function compact(ms, time = '120000') {
  const d = new Date(ms)
  const p = (n) => String(n).padStart(2, '0')
  return `${d.getFullYear()}${p(d.getMonth() + 1)}${p(d.getDate())}T${time}`
}

function files(world, now) {
  const alice = world.users.get('alice')
  const bob = world.users.get('bob')
  const text = (t) => Buffer.from(t, 'utf8')
  const put = (user, path, bytes) => putFile(user, path, bytes)
  put(alice, 'Documents/Quarterly report.pdf', textPdf(['Quarterly report', 'Revenue grew 12 %.']))
  put(
    alice,
    'Documents/Budget 2026.csv',
    csv([
      ['item', 'amount'],
      ['Travel', '4200'],
      ['Tools', '1800'],
    ]),
  )
  put(
    alice,
    'Documents/Meeting notes.txt',
    text('Planning meeting\n- ship the beta\n- book the venue\n'),
  )
  put(alice, 'Documents/Proposal.docx', TEMPLATES.get('documenttemplate_text.docx'))
  put(alice, 'Documents/Forecast.xlsx', TEMPLATES.get('documenttemplate_spreadsheet.xlsx'))
  put(alice, 'Pictures/Sales chart.png', barChartPng([3, 5, 2, 8, 6]))
  put(alice, 'Team/Roadmap.txt', text('Q1: beta\nQ2: launch\n'))
  put(alice, 'Team/Kickoff.pptx', TEMPLATES.get('documenttemplate_presentation.pptx'))
  makeDirs(alice, 'Archive', true)
  attrsOf(alice, 'Team').acl = [
    { user: 'bob', rights: 'lr' },
    { user: 'tina', rights: 'lrw' },
  ]
  attrsOf(alice, 'Documents/Quarterly report.pdf').accessPwd = 'Rp7kQ2xz'
  storageOf(alice).locks.set('Documents/Proposal.docx', {
    token: newToken(),
    holder: 'bob',
    owner: lockOwner('bob'),
    expires: now + 365 * DAY,
  })
  put(bob, 'Shared docs/Style guide.txt', text('Use short sentences.\n'))
  attrsOf(bob, 'Shared docs').acl = [{ user: 'alice', rights: 'lr' }]
  storageOf(alice).subs.add('~bob/Shared docs')
}

function tasks(world, now) {
  const alice = world.users.get('alice')
  const bob = world.users.get('bob')
  const aliceMail = mailOf(world, alice)
  aliceMail.mailboxes.set('Tasks/Home', newMailbox(world, 'Tasks/Home', 'IPF.Task'))
  const me = { email: 'alice@example.test', name: 'Alice Adams' }
  const own = [
    ['Tasks', 'demo-task-1', 'Prepare the quarterly review', 2, 30, 'IN-PROCESS', 3],
    ['Tasks', 'demo-task-2', 'Send the venue deposit', 5, 0, 'NEEDS-ACTION', -1],
    ['Tasks', 'demo-task-3', 'Update the team wiki', 9, 100, 'COMPLETED', -5],
    ['Tasks/Home', 'demo-task-4', 'Renew the car insurance', 5, 0, 'NEEDS-ACTION', 10],
  ]
  for (const [list, uid, summary, priority, percent, status, dueIn] of own) {
    const text = taskText({
      method: 'PUBLISH',
      uid,
      summary,
      priority,
      percent,
      status,
      due: compact(now + dueIn * DAY),
      organizer: me,
      attendees: [],
    })
    storeTask(world, alice, aliceMail.mailboxes.get(list), xcalElement(text))
  }
  const assigned = {
    method: 'REQUEST',
    uid: 'demo-task-assigned',
    summary: 'Proofread the launch announcement',
    description: 'Please check names and dates.',
    priority: 1,
    due: compact(now + 4 * DAY),
    from: 'bob@example.test',
    organizer: { name: 'Bob Brown' },
    user: 'alice',
  }
  const organizerCopy = taskText({
    ...assigned,
    method: 'PUBLISH',
    organizer: { email: 'bob@example.test', name: 'Bob Brown' },
    attendees: [{ ...me, partstat: 'NEEDS-ACTION' }],
  })
  storeTask(world, bob, mailOf(world, bob).mailboxes.get('Tasks'), xcalElement(organizerCopy))
  deliverTaskMail(world, {
    ...assigned,
    attendees: [{ ...me, partstat: 'NEEDS-ACTION' }],
    date: now - 2 * 3600000,
  })
}

function notes(world, now) {
  const alice = world.users.get('alice')
  const mail = mailOf(world, alice)
  mail.mailboxes.set('Journal', newMailbox(world, 'Journal', 'IPF.StickyNote'))
  const write = (book, subject, body, ago) => {
    const mime = [
      'From: alice@example.test',
      `Subject: ${subject}`,
      `Date: ${new Date(now - ago).toUTCString()}`,
      'X-Mailer: Zelvo',
      'MIME-Version: 1.0',
      'Content-Type: text/plain; charset=utf-8',
      '',
      body,
    ].join('\r\n')
    appendMessage(world, alice, mail.mailboxes.get(book), {
      mime,
      flags: ['Seen'],
      date: now - ago,
    })
  }
  write('Notes', 'Ideas for the offsite', 'Boat trip\nCooking class\nHiking', 3 * DAY)
  write('Notes', 'Wi-Fi at the office', 'Network: guests\nAsk reception for the code', DAY)
  write('Journal', 'Monday', 'Kicked off the beta with the team.', 2 * DAY)
  write('Journal', 'Tuesday', 'Customer call went well; follow-up next week.', 3600000)
}

/** Lays the demo's files, tasks and notes over a freshly reset world. */
export function seedWorkspace(world, now = Date.now()) {
  files(world, now)
  tasks(world, now)
  notes(world, now)
}
