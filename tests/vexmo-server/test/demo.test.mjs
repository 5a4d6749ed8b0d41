// The demo seed of the test server: alice's files with a shared folder, a public link and a file
// bob has locked, her task lists with bob's invitation in INBOX, and two notebooks.
import assert from 'node:assert/strict'
import { after, before, it } from 'node:test'
import { signIn, startServer } from './peer.mjs'

let server
before(async () => {
  server = await startServer(['--seed', 'demo'])
})
after(() => server.stop())

it('lays files, task lists with an invitation and notebooks over the demo', async () => {
  const s = await signIn(server, 'alice')
  const [root] = await s.ok('fileList', {})
  assert.deepEqual(
    root.children.map((c) => c.attrs.fileName),
    ['Archive', 'Documents', 'Pictures', 'Team', 'private', 'profile.vcf'],
  )
  const [team] = await s.ok('fileAttrRead', { fileName: '/Team' })
  assert.deepEqual(
    team.children.find((c) => c.tag === 'ACL').children.map((c) => c.attrs.key),
    ['bob', 'tina'],
  )
  const link = await fetch(`${server.base}/~alice/Documents/Quarterly%20report.pdf`)
  assert.equal((await link.text()).slice(0, 5), '%PDF-')
  const [lock] = await s.ok('fileLock', { fileName: '/Documents/Proposal.docx', mode: 'testLock' })
  assert.equal(lock.attrs.owner, 'bob@example.test')
  const [subs] = await s.ok('fileSubList')
  assert.deepEqual(
    subs.children.map((c) => c.attrs.fileName),
    ['~bob/Shared docs'],
  )

  const lists = await s.ok('mailboxList', {
    filter: '*',
    pureFolder: 'no',
    mailboxClass: 'IPF.Task',
  })
  assert.deepEqual(
    lists.map((l) => [l.attrs.mailbox, l.attrs.Messages]),
    [
      ['Tasks', '3'],
      ['Tasks/Home', '1'],
    ],
  )
  const inbox = await server.control.get('mail/state', { user: 'alice', mailbox: 'INBOX' })
  const invitation = inbox.messages.find(
    (m) => m.subject === 'Task: Proofread the launch announcement',
  )
  assert.match(invitation.mime, /METHOD:REQUEST[\s\S]*BEGIN:VTODO/)
  const bobTasks = await server.control.get('tasks/state', { user: 'bob' })
  assert.deepEqual(bobTasks[0].attendees, [
    { email: 'alice@example.test', partstat: 'NEEDS-ACTION' },
  ])

  const books = await s.ok('mailboxList', {
    filter: '*',
    pureFolder: 'no',
    mailboxClass: 'IPF.StickyNote',
  })
  assert.deepEqual(
    books.map((b) => [b.attrs.mailbox, b.attrs.Messages]),
    [
      ['Notes', '2'],
      ['Journal', '2'],
    ],
  )
})
