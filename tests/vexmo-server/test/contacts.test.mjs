// The contacts side of the server, as the page's requests meet it: folders, items, writes,
// live reports, the directory, the recent addresses and the contacts index.
import assert from 'node:assert/strict'
import { after, before, beforeEach, describe, it } from 'node:test'
import initSqlJs from 'sql.js'
import { XMLSerializer } from '@xmldom/xmldom'
import { childElements } from '../src/xml.mjs'
import { Client, control, field, startServer } from './contactsPeer.mjs'

let server
before(async () => {
  server = await startServer()
})
after(() => server.stop())
beforeEach(() => control(server, 'reset', {}))

const alice = () => new Client(server).login('alice')
const FIELDS = ['Subject', 'E-To', 'FLAGS', 'X-Telnum', 'Organization']
  .map((f) => `<field>${f}</field>`)
  .join('')

async function open(client, mailbox, folder = `${mailbox}-MM-1`) {
  await client.op(
    'folderOpen',
    { folder, mailbox, mailboxClass: 'IPF.Contact', sortField: 'Subject' },
    FIELDS,
  )
  return folder
}

async function browse(client, folder) {
  const rows = await client.op('folderBrowse', { folder }, '<index from="0" till="499"/>')
  return rows.map((r) => ({
    uid: r.attrs.UID,
    subject: field(r.element, 'Subject'),
    to: field(r.element, 'E-To'),
    tel: field(r.element, 'X-Telnum'),
    org: field(r.element, 'Organization'),
    flags: field(r.element, 'FLAGS'),
  }))
}

async function read(client, folder, uid) {
  const [answer] = await client.op('folderRead', { folder, UID: uid, totalSizeLimit: '100000' })
  return answer.element
}

/** The first element of that name (any letter case) below a node. */
function find(node, tag) {
  for (const c of childElements(node)) {
    if (c.tagName.toLowerCase() === tag.toLowerCase()) return c
    const deeper = find(c, tag)
    if (deeper) return deeper
  }
  return null
}

const serialize = (e) => new XMLSerializer().serializeToString(e)
const uidOf = async (client, folder, subject) =>
  (await browse(client, folder)).find((r) => r.subject === subject).uid

describe('folders', () => {
  it('lists the contact folders, their levels and the subscribed shared folder', async () => {
    const c = await alice()
    const list = async (filter) =>
      (await c.op('mailboxList', { filter, pureFolder: 'no', mailboxClass: 'IPF.Contact' })).map(
        (e) => e.attrs.mailbox,
      )
    assert.deepEqual(await list('%'), ['Contacts', 'Clients'])
    assert.deepEqual(await list('Contacts/%'), ['Contacts/Family'])
    assert.deepEqual(await list('Clients/%'), ['Clients/Archive'])
    const subs = await c.op('mailboxSubList', {})
    assert.ok(
      subs.some((s) => s.tag === 'mailboxSubscription' && s.attrs.mailbox === '~bob/Team Contacts'),
    )
    const [shared] = await c.op('mailboxList', {
      filter: '~bob@example.test/Team Contacts',
      pureFolder: 'no',
    })
    assert.equal(shared.attrs.Class, 'IPF.Contact')
    assert.equal(shared.attrs.Messages, '2')
  })

  it('creates, renames with the sub-folders and removes with the children', async () => {
    const c = await alice()
    await c.op('mailboxCreate', { mailbox: 'Clients/Leads', mailboxClass: 'IPF.Contact' })
    await assert.rejects(
      c.op('mailboxCreate', { mailbox: 'Clients/Leads', mailboxClass: 'IPF.Contact' }),
      /mailbox already exists/,
    )
    await assert.rejects(
      c.op('mailboxRename', { mailbox: 'Clients', newMailbox: 'Contacts/Family' }),
      /mailbox already exists/,
    )
    await assert.rejects(
      c.op('mailboxRename', { mailbox: 'Nowhere', newMailbox: 'Else' }),
      /unknown mailbox Nowhere/,
    )
    await c.op('mailboxRename', { mailbox: 'Clients', newMailbox: 'Customers' })
    const paths = async () =>
      (await c.op('mailboxList', { filter: '*', mailboxClass: 'IPF.Contact' })).map(
        (e) => e.attrs.mailbox,
      )
    assert.deepEqual(
      (await paths()).filter((p) => !p.startsWith('Contacts')),
      ['Customers', 'Customers/Archive', 'Customers/Leads'],
    )
    // the renamed folder keeps its items
    assert.equal((await browse(c, await open(c, 'Customers'))).length, 3)
    await c.op('mailboxRemove', { mailbox: 'Customers', withChildren: 'yes' })
    assert.deepEqual(await paths(), ['Contacts', 'Contacts/Family'])
  })
  it('removes a mailbox held by an earlier client once its handles are closed', async () => {
    const c = await alice()
    const path = '__carddav__/acc1/Ym9vaw'
    await control(server, 'mail/mailbox', { user: 'alice', mailbox: path })
    await control(server, 'contacts/in-use', {
      user: 'alice',
      mailbox: path,
      handles: [`${path}-MM-1`, path],
    })
    const listed = await c.op('mailboxList', { filter: '__carddav__%/%/%', pureFolder: 'no' })
    assert.deepEqual(
      listed.map((e) => e.attrs.mailbox),
      [path],
    )
    await assert.rejects(
      c.op('mailboxRemove', { mailbox: path, children: 'yes' }),
      /mailbox is in use/,
    )
    await c.op('folderClose', { folder: `${path}-MM-1` })
    await assert.rejects(
      c.op('mailboxRemove', { mailbox: path, children: 'yes' }),
      /mailbox is in use/,
    )
    for (const folder of [`${path}-MM-2`, `${path}-CM-0`, path])
      await c.op('folderClose', { folder })
    await c.op('mailboxRemove', { mailbox: path, children: 'yes' })
    assert.deepEqual(
      await c.op('mailboxList', { filter: '__carddav__%/%/%', pureFolder: 'no' }),
      [],
    )
  })
})

describe('items', () => {
  it('lists items sorted by name with address or GROUP, phone, organisation and flags', async () => {
    const c = await alice()
    const rows = await browse(c, await open(c, 'Clients'))
    assert.deepEqual(
      rows.map((r) => [r.subject, r.to, r.tel, r.org, r.flags]),
      [
        [
          'Hanna Berger',
          'hanna.berger@clients.test',
          '+49 30 1234567',
          'Berger Consulting, Sales',
          'Flagged',
        ],
        ['Jonas Keller', 'jonas.keller@keller.test', '+41 44 5550101', 'Keller GmbH', ''],
        ['Key accounts', 'GROUP', '', '', ''],
      ],
    )
  })

  it('reads an element card with its photo, certificate and unknown children, a group and a text card', async () => {
    const c = await alice()
    const clients = await open(c, 'Clients')
    const rows = await browse(c, clients)
    const hanna = find(await read(c, clients, rows[0].uid), 'vCard')
    for (const tag of ['PHOTO', 'KEY', 'X-ZELVO-TAG', 'X-ASSISTANT', 'IMPP', 'UID'])
      assert.ok(find(hanna, tag), tag)
    assert.equal(find(hanna, 'BDAY').textContent, '19800229')
    const group = find(await read(c, clients, rows[2].uid), 'vCardGroup')
    const members = childElements(group)
      .filter((m) => m.tagName === 'MEMBER')
      .map((m) => [m.getAttribute('CN') ?? '', field(m, 'VALUE')])
    assert.deepEqual(members, [
      ['Hanna Berger', 'mailto:hanna.berger@clients.test'],
      ['Jonas Keller', 'mailto:jonas.keller@keller.test'],
      ['', 'mailto:orders@keller.test'],
    ])
    const family = await open(c, 'Contacts/Family')
    const [maria] = await browse(c, family)
    const text = (await read(c, family, maria.uid)).textContent
    assert.match(text, /BEGIN:VCARD[\s\S]*FN:Maria Muster[\s\S]*END:VCARD/)
  })
})

describe('contactAppend', () => {
  const card = (fn, extra = '') =>
    `<vCard><FN><VALUE>${fn}</VALUE></FN><EMAIL><WORK/><USERID>new@x.test</USERID><VALUE>new@x.test</VALUE></EMAIL>${extra}</vCard>`

  it('stores the sent card as it is and answers its UID', async () => {
    const c = await alice()
    const folder = await open(c, 'Clients')
    // the page's handle is open already: it opens it again with folderReopen
    await assert.rejects(open(c, 'Clients'), /folder has already been opened/)
    await c.op('folderReopen', { folder, mailbox: 'Clients', mailboxClass: 'IPF.Contact' })
    const sent = card('Nina New', '<X-CUSTOM a="1"><VALUE>kept &amp; sound</VALUE></X-CUSTOM>')
    const [added] = await c.op(
      'contactAppend',
      { folder, targetMailbox: 'Clients', report: 'uid' },
      sent,
    )
    const uid = added.attrs.UID
    assert.ok(Number(uid) > 3)
    assert.equal(serialize(find(await read(c, folder, uid), 'vCard')), sent)
    const [stored] = await control(server, 'contacts/appended?user=alice')
    assert.deepEqual(stored, {
      user: 'alice',
      mailbox: 'Clients',
      uid: Number(uid),
      replacesUID: null,
      checkOld: null,
      body: sent,
    })
    const row = (await browse(c, folder)).find((r) => r.uid === uid)
    assert.equal(row.to, 'new@x.test')
  })

  it('replaces an item, keeping its flags, and reports the change to every open handle', async () => {
    const c = await alice()
    const other = await alice()
    const folder = await open(c, 'Clients')
    const watching = await open(other, 'Clients', 'local-cidx:Clients')
    const hanna = await uidOf(c, folder, 'Hanna Berger')
    const [added] = await c.op(
      'contactAppend',
      { folder, targetMailbox: 'Clients', report: 'uid', replacesUID: hanna, checkOld: 'yes' },
      card('Hanna Berger-Neu'),
    )
    const rows = await browse(c, folder)
    assert.equal(
      rows.some((r) => r.uid === hanna),
      false,
    )
    assert.equal(rows.find((r) => r.uid === added.attrs.UID).flags, 'Flagged')
    const seen = await other.waitFor((e) => e.tag === 'mailboxModified')
    assert.deepEqual(
      seen
        .filter((e) => e.tag === 'folderReport')
        .map((e) => [e.attrs.folder, e.attrs.mode, e.attrs.UID]),
      [
        [watching, 'removed', hanna],
        [watching, 'added', added.attrs.UID],
      ],
    )
    const addedReport = seen.find((e) => e.attrs.mode === 'added')
    assert.equal(field(addedReport.element, 'Subject'), 'Hanna Berger-Neu')
    assert.equal(seen.at(-1).attrs.Messages, '3')
    // the writer's own handle hears of it too
    const own = await c.waitFor((e) => e.tag === 'folderReport' && e.attrs.mode === 'added')
    assert.equal(own.at(-1).attrs.folder, folder)
  })

  it('takes a text card and a group, and refuses what it cannot store', async () => {
    const c = await alice()
    const folder = await open(c, 'Contacts')
    const text = 'BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Tex Text\r\nEMAIL:tex@x.test\r\nEND:VCARD'
    await c.op('contactAppend', { folder, targetMailbox: 'Contacts' }, text)
    await c.op(
      'contactAppend',
      { folder, targetMailbox: 'Contacts' },
      '<vCardGroup><FN><VALUE>Crew</VALUE></FN><MEMBER CN="Tex"><VALUE>tex@x.test</VALUE></MEMBER></vCardGroup>',
    )
    const rows = await browse(c, folder)
    assert.deepEqual(
      rows.map((r) => [r.subject, r.to]),
      [
        ['Crew', 'GROUP'],
        ['Tex Text', 'tex@x.test'],
      ],
    )
    assert.match((await read(c, folder, rows[1].uid)).textContent, /FN:Tex Text/)
    const cases = [
      [{ folder, targetMailbox: 'Contacts' }, '<note>no card</note>', /no vCard to store/],
      [
        { folder, targetMailbox: 'Contacts', replacesUID: '999', checkOld: 'yes' },
        card('Gone'),
        /the contact to replace does not exist/,
      ],
      [
        { folder: 'never-opened', targetMailbox: 'Contacts' },
        card('X'),
        /folder has not been opened/,
      ],
      [{ folder, targetMailbox: 'Nowhere' }, card('X'), /unknown mailbox Nowhere/],
    ]
    for (const [attrs, body, error] of cases)
      await assert.rejects(c.op('contactAppend', attrs, body), error)
    await control(server, 'mail/unknown', { ops: ['contactAppend'], on: true })
    await assert.rejects(c.op('contactAppend', cases[0][0], card('Z')), /unknown VEXMO command/)
    await control(server, 'mail/unknown', { ops: ['contactAppend'], on: false })
    // without checkOld a missing item to replace is no failure
    await c.op(
      'contactAppend',
      { folder, targetMailbox: 'Contacts', replacesUID: '999' },
      card('Y'),
    )
    assert.equal((await browse(c, folder)).length, 3)
  })

  it('writes into a subscribed shared folder', async () => {
    const c = await alice()
    const folder = await open(c, '~bob/Team Contacts')
    await c.op('contactAppend', { folder, targetMailbox: '~bob/Team Contacts' }, card('Shared Sam'))
    const bob = await new Client(server).login('bob')
    const rows = await browse(bob, await open(bob, 'Team Contacts'))
    assert.ok(rows.some((r) => r.subject === 'Shared Sam'))
  })
})

describe('item requests on a contact folder', () => {
  it('marks, removes and moves items, reporting each to the handles', async () => {
    const c = await alice()
    const other = await alice()
    const clients = await open(c, 'Clients')
    const archive = await open(c, 'Clients/Archive')
    const watchClients = await open(other, 'Clients')
    const watchArchive = await open(other, 'Clients/Archive')
    const jonas = await uidOf(c, clients, 'Jonas Keller')
    const flags = async () => (await browse(c, clients)).find((r) => r.uid === jonas).flags
    const uidBody = `<UID>${jonas}</UID>`
    for (const [word, want] of [
      ['Flagged', 'Flagged'],
      ['Unflagged', ''],
      ['Flagged', 'Flagged'],
      ['-Flagged', ''],
    ]) {
      await c.op('messageMark', { folder: clients, flags: word }, uidBody)
      assert.equal(await flags(), want, word)
    }
    const isMark = (e) =>
      e.tag === 'folderReport' && e.attrs.folder === watchClients && e.attrs.mode === 'updated'
    const marks = (
      await other.waitFor(
        (e, i, all) => isMark(e) && all.slice(0, i + 1).filter(isMark).length === 4,
      )
    ).filter(isMark)
    assert.deepEqual(
      marks.map((e) => [e.attrs.UID, field(e.element, 'Subject'), field(e.element, 'FLAGS')]),
      [
        [jonas, 'Jonas Keller', 'Flagged'],
        [jonas, 'Jonas Keller', ''],
        [jonas, 'Jonas Keller', 'Flagged'],
        [jonas, 'Jonas Keller', ''],
      ],
    )

    const [moved] = await c.op(
      'messageMove',
      { folder: clients, targetMailbox: 'Clients/Archive', report: 'uid' },
      uidBody,
    )
    assert.ok((await browse(c, archive)).some((r) => r.uid === moved.attrs.UID))
    const moveReports = await other.waitFor(
      (e) =>
        e.tag === 'folderReport' && e.attrs.folder === watchArchive && e.attrs.mode === 'added',
    )
    assert.ok(
      moveReports.some(
        (e) =>
          e.attrs.folder === watchClients && e.attrs.mode === 'removed' && e.attrs.UID === jonas,
      ),
    )
    await assert.rejects(
      c.op('messageMove', { folder: clients, targetMailbox: 'Nowhere' }, uidBody),
      /unknown mailbox Nowhere/,
    )

    await c.op('messageRemove', { folder: archive }, `<UID>${moved.attrs.UID}</UID>`)
    const removal = await other.waitFor(
      (e) =>
        e.tag === 'folderReport' && e.attrs.mode === 'removed' && e.attrs.folder === watchArchive,
    )
    assert.equal(removal.at(-1).attrs.UID, moved.attrs.UID)
    assert.equal((await browse(c, archive)).length, 1)
  })
})

describe('directory and recent addresses', () => {
  it('answers the filter forms the page sends', async () => {
    const c = await alice()
    await control(server, 'contacts/set', {
      directory: [{ cn: 'Ann (Sales)', mail: 'ann@x.test', displayName: 'Ann S.' }],
    })
    const names = async (attrs, fields = '') =>
      (await c.op('listDirectory', { baseDN: '$domain$', scope: 'sub', ...attrs }, fields)).map(
        (e) => childElements(e.element).map((f) => `${f.getAttribute('name')}=${f.textContent}`),
      )
    const cases = [
      [{ filter: '(|(cn=*nor*)(mail=*nor*))' }, ['cn=Nora North']],
      [{ filter: '(|(cn=*n \\(s*)(mail=*n \\(s*)(uid=*n \\(s*))' }, ['cn=Ann (Sales)']],
      [{ filter: '(uid=tina)' }, ['cn=Tina Turner']],
      [{ filter: '(&(mail=*example*)(!(cn=*o*)))' }, ['cn=Alice Adams', 'cn=Tina Turner']],
      [{ filter: 'brown' }, ['cn=Bob Brown']],
      [{ filter: '(cn=bob*)' }, ['cn=Bob Brown']],
      [{ limit: '2' }, ['cn=Alice Adams', 'cn=Tina Turner']],
    ]
    for (const [attrs, want] of cases)
      assert.deepEqual(
        (await names(attrs, '<field>cn</field>')).flat(),
        want,
        JSON.stringify(attrs),
      )
    const [bob] = await names({ filter: 'brown' })
    assert.deepEqual(bob, [
      'cn=Bob Brown',
      'sn=Brown',
      'displayName=Bob Brown',
      'mail=bob@example.test',
      'uid=bob',
    ])
    for (const filter of ['(|(cn=*x*)', '(cn)', '(cn=a\\)'])
      await assert.rejects(c.op('listDirectory', { filter }), /invalid directory filter/, filter)
  })

  it('lists the recent addresses', async () => {
    const c = await alice()
    assert.deepEqual(await c.op('datasetList', { dataset: 'RecentAddresses' }), [])
    await control(server, 'contacts/set', { recent: ['a@x.test', 'b@x.test'] })
    const data = await c.op('datasetList', { dataset: 'RecentAddresses' })
    assert.deepEqual(
      data.map((d) => [
        d.tag,
        find(d.element, 'subKey').getAttribute('key'),
        d.element.textContent,
      ]),
      [
        ['datasetData', 'addressbook.Email', 'a@x.test'],
        ['datasetData', 'addressbook.Email', 'b@x.test'],
      ],
    )
  })
})

describe('contacts index', () => {
  const download = (c) => fetch(`${server.http}/Session/${c.id}/DOWNLOAD/private/index/contacts.db`)

  it('is built from the contact folders and can be withheld', async () => {
    const c = await alice()
    const r = await download(c)
    assert.equal(r.status, 200)
    const SQL = await initSqlJs()
    const db = new SQL.Database(new Uint8Array(await r.arrayBuffer()))
    assert.equal(db.exec('PRAGMA user_version')[0].values[0][0], 2)
    const [{ columns, values }] = db.exec(
      "SELECT * FROM contacts WHERE contacts MATCH 'berger' ORDER BY type DESC",
    )
    const rows = values.map((v) => Object.fromEntries(columns.map((k, i) => [k, v[i]])))
    assert.deepEqual(
      rows.map((x) => [x.mailbox, x.type, x.fullName]),
      [
        ['Clients', 'person', 'Hanna Berger'],
        ['Clients', 'group', 'Key accounts'],
      ],
    )
    assert.equal(rows[0].emails, 'hanna.berger@clients.test, hanna@home.test')
    assert.equal(rows[0].organization, 'Berger Consulting')
    assert.equal(rows[0].department, 'Sales')
    assert.equal(rows[0].addresses, 'Hauptstr. 5, Berlin, BE, 10115, Germany')
    assert.equal(rows[0].flags, 'Flagged')
    assert.equal(rows[0].hasCertificate, '1')
    assert.match(rows[0].certificate, /^MIIB/)
    assert.match(
      rows[1].members,
      /^Hanna Berger <hanna.berger@clients.test>, .*orders@keller.test$/,
    )
    const maria = db.exec(
      "SELECT firstName, lastName, birthday FROM contacts WHERE contacts MATCH 'maria'",
    )
    assert.deepEqual(maria[0].values, [['Maria', 'Muster', '1975-07-04']])
    assert.equal(db.exec('SELECT count(*) FROM contacts')[0].values[0][0], 6)
    db.close()

    await control(server, 'contacts/index', { withhold: true })
    assert.equal((await download(c)).status, 404)
  })

  it('answers fetchContactsIndex with the items the page lacks and the UIDs that are gone', async () => {
    const c = await alice()
    const start = async (param) => {
      const [task] = await c.op(
        'taskStart',
        { programName: 'multimailboxsearch' },
        `<param>${JSON.stringify({ sessionid: c.id, command: 'fetchContactsIndex', ...param })}</param>`,
      )
      return task.attrs.taskRef
    }
    const answerOf = async (ref) => {
      const seen = await c.waitFor(
        (e) =>
          e.tag === 'taskEvent' &&
          e.attrs.taskRef === ref &&
          e.attrs.eventName === 'reportSearchResult',
      )
      return { seen, answer: JSON.parse(seen.at(-1).element.textContent) }
    }
    const { answer } = await answerOf(
      await start({ sinceUID: 'Clients:2|Gone:4', knownUIDs: 'Clients:1,2,7|Gone:4' }),
    )
    assert.equal(answer.type, 'contactsIndexData')
    const { added, deleted } = answer.data
    assert.deepEqual(Object.keys(added).sort(), ['Clients', 'Clients/Archive', 'Contacts/Family'])
    assert.deepEqual(
      added.Clients.map((e) => [e.uid, e.type, e.fullName]),
      [['3', 'group', 'Key accounts']],
    )
    assert.deepEqual(deleted, { Clients: [7], Gone: [4] })

    const known = 'Clients:1,2,3|Clients/Archive:1|Contacts/Family:1,2'
    const since = 'Clients:3|Clients/Archive:1|Contacts/Family:2'
    const { answer: nothing } = await answerOf(await start({ sinceUID: since, knownUIDs: known }))
    assert.deepEqual(nothing.data, { added: {}, deleted: {} })

    // a silent index task never answers: a later task's answer comes without it
    await control(server, 'contacts/index', { silent: true })
    const quiet = await start({ sinceUID: '', knownUIDs: '' })
    await control(server, 'contacts/index', { silent: false })
    const { seen } = await answerOf(await start({ sinceUID: since, knownUIDs: known }))
    assert.equal(
      seen.some((e) => e.tag === 'taskEvent' && e.attrs.taskRef === quiet),
      false,
    )
  })
})
