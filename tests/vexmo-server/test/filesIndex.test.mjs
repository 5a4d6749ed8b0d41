// The files index of the test server (files.db, the "filesindex" task with its change sets), the
// files area of the notification hub, and the office stand-ins (bridge registration, editor page).
import assert from 'node:assert/strict'
import { after, before, beforeEach, describe, it } from 'node:test'
import initSqlJs from 'sql.js'
import { signIn, startServer } from './peer.mjs'

let server
let control
before(async () => {
  server = await startServer()
  control = server.control
})
after(() => server.stop())
beforeEach(() => control.post('reset'))

const COLUMNS = [
  'path',
  'name',
  'extension',
  'is_directory',
  'size',
  'date_modified',
  'date_created',
  'acl',
  'access_key',
  'content_keywords',
  'parent_path',
  'locks',
]

async function seedFiles() {
  await control.post('files/write', {
    user: 'alice',
    path: 'docs/report.txt',
    text: 'Quarterly figures rise',
  })
  await control.post('files/write', { user: 'alice', path: 'docs/plan.docx', text: 'PK' })
  await control.post('files/attrs', {
    user: 'alice',
    path: 'docs/report.txt',
    acl: [{ user: 'bob', rights: 'lr' }],
  })
  await control.post('files/attrs', {
    user: 'alice',
    path: 'docs/plan.docx',
    accessPwd: 'Key12345',
  })
  await control.post('files/lock', { user: 'alice', path: 'docs/plan.docx', by: 'tina' })
}

/** Starts the index task and answers the data of its "filesIndexData" event. */
async function fetchIndex(s, param) {
  const [started] = await s.ok(
    'taskStart',
    { programName: 'filesindex' },
    `<param>${JSON.stringify({ sessionid: s.id, command: 'fetchFilesIndex', ...param })}</param>`,
  )
  const { element } = await s.waitFor('taskEvent')
  assert.equal(element.attrs.taskRef, started.attrs.taskRef)
  assert.equal(element.attrs.eventName, 'reportSearchResult')
  const payload = JSON.parse(element.text)
  assert.equal(payload.type, 'filesIndexData')
  return typeof payload.data === 'string' ? JSON.parse(payload.data) : payload
}

describe('files.db', () => {
  it('holds one FTS4 row of twelve text columns per file and folder', async () => {
    await seedFiles()
    const s = await signIn(server, 'alice')
    const r = await fetch(s.url('DOWNLOAD/private/index/files.db'))
    const SQL = await initSqlJs()
    const db = new SQL.Database(new Uint8Array(await r.arrayBuffer()))
    const [schema] = db.exec("SELECT sql FROM sqlite_master WHERE name = 'files'")
    assert.match(
      schema.values[0][0],
      /USING fts4\(path, name, extension, is_directory, size, date_modified/,
    )
    const [rows] = db.exec(`SELECT ${COLUMNS.join(', ')} FROM files ORDER BY path`)
    const byPath = Object.fromEntries(
      rows.values.map((v) => [v[0], Object.fromEntries(COLUMNS.map((c, i) => [c, v[i]]))]),
    )
    assert.deepEqual(Object.keys(byPath), [
      'docs',
      'docs/plan.docx',
      'docs/report.txt',
      'profile.vcf',
    ])
    assert.equal(byPath.docs.is_directory, '1')
    assert.deepEqual(JSON.parse(byPath['docs/report.txt'].acl), [{ identity: 'bob', rights: 'lr' }])
    assert.equal(byPath['docs/report.txt'].content_keywords, 'quarterly figures rise')
    assert.equal(byPath['docs/report.txt'].parent_path, 'docs')
    assert.equal(byPath['docs/plan.docx'].access_key, 'Key12345')
    const [lock] = JSON.parse(byPath['docs/plan.docx'].locks)
    assert.deepEqual([lock.owner, lock.token], ['tina@example.test', ''])
    for (const row of rows.values) for (const v of row) assert.equal(typeof v, 'string')
    const [hit] = db.exec("SELECT path FROM files WHERE files MATCH 'quart*'")
    assert.deepEqual(hit.values, [['docs/report.txt']])
    db.close()
  })
})

describe('the filesindex task', () => {
  it('reports what the page lacks and what it knows that is gone', async () => {
    await seedFiles()
    const s = await signIn(server, 'alice')
    const everything = await fetchIndex(s, {})
    assert.equal(everything.addedCount, 4)
    const mtime = Object.fromEntries(everything.added.map((r) => [r.path, r.date_modified]))
    const known = ['docs', 'docs/report.txt', 'profile.vcf', 'gone.txt']
    const set = await fetchIndex(s, {
      knownPaths: known.join('|'),
      knownMtimes: known.map((p) => mtime[p] ?? '20200101T000000Z').join('|'),
    })
    assert.deepEqual(
      set.added.map((r) => r.path),
      ['docs/plan.docx'],
    )
    assert.deepEqual(set.deleted, ['gone.txt'])
    assert.deepEqual([set.addedCount, set.deletedCount], [1, 1])
    const uneven = await fetchIndex(s, { knownPaths: 'a|b', knownMtimes: 'x' })
    assert.equal(uneven.error, 'knownPaths and knownMtimes differ in length')
    const timeless = await fetchIndex(s, { knownPaths: 'docs', knownMtimes: '' })
    assert.equal(timeless.error, undefined)
    assert.ok(!timeless.deleted.includes('docs'))
  })

  it('hands a change set above the inline limit over as addedFile', async () => {
    await seedFiles()
    await control.post('files/settings', { inlineLimit: 100 })
    const s = await signIn(server, 'alice')
    const set = await fetchIndex(s, {})
    assert.equal(set.added, undefined)
    assert.match(set.addedFile, /^index\/files-changes-.*\.json$/)
    const r = await fetch(s.url(`DOWNLOAD/private/${set.addedFile}`))
    const file = JSON.parse(await r.text())
    assert.equal(file.added.length, set.addedCount)
    assert.deepEqual(file.deleted, [])
  })
})

describe('the hub’s files area', () => {
  it('answers files/sync-request with the missing rows and the stale known paths', async () => {
    await seedFiles()
    const s = await signIn(server, 'alice')
    assert.equal((await s.hub('register', { account: 'alice' })).ok, true)
    const answer = await s.hub('files/sync-request', {
      account: 'alice',
      folderPath: '/docs',
      knownPaths: ['/docs/report.txt', '/docs/old.txt', '/elsewhere/x.txt'],
    })
    assert.deepEqual(answer, { ok: true, pathsSent: 1, stale: 1 })
    await s.waitFor('sessionDataModified')
    const events = await s.hubEvents()
    assert.deepEqual(
      events.map((e) => e.kind),
      ['filesAdded', 'filesSyncComplete'],
    )
    assert.deepEqual(
      events[0].payload.rows.map((r) => [r.path, r.is_directory, r.access_key]),
      [['docs/plan.docx', 0, 'Key12345']],
    )
    assert.deepEqual(events[1].payload, {
      folderPath: '/docs',
      pathsSent: 1,
      staleClientPaths: ['/docs/old.txt'],
    })
    const refused = await s.hub('files/sync-request', { folderPath: '/nowhere', knownPaths: [] })
    assert.deepEqual(refused, { ok: false, error: 'unknown folder' })
  })

  it('pushes changes made by requests as filesChanged and removals as filesRemoved', async () => {
    const s = await signIn(server, 'alice')
    const other = await signIn(server, 'alice')
    await s.hub('register', { account: 'alice' })
    await other.ok('fileDirCreate', { fileName: '/box' })
    await other.ok('fileWrite', { fileName: '/box/a.txt', type: 'binary' }, '<base64>YQ==</base64>')
    await other.ok('fileDirRemove', { fileName: '/box' })
    const events = await s.hubEvents()
    assert.deepEqual(
      events.map((e) => [e.kind, e.payload.upserts?.map((r) => r.path) ?? e.payload.paths]),
      [
        ['filesChanged', ['box']],
        ['filesChanged', ['box/a.txt']],
        ['filesRemoved', ['/box', '/box/a.txt']],
      ],
    )
    assert.deepEqual(await other.hubEvents(), [])
  })
})

describe('office stand-ins', () => {
  it('registers a server user at the bridge, also through retrieveURL', async () => {
    const register = (body) =>
      fetch(`${server.base}/register`, { method: 'POST', body: JSON.stringify(body) })
    assert.equal((await register({ username: 'alice', password: 'wrong' })).status, 401)
    const direct = await (
      await register({ username: 'alice@example.test', password: 'alice-secret' })
    ).json()
    assert.match(direct.token, /^[0-9a-f]{32}$/)
    const s = await signIn(server, 'alice')
    const body = JSON.stringify({ username: 'alice', password: 'alice-secret' })
      .replace(/&/g, '&amp;')
      .replace(/</g, '&lt;')
    const [got] = await s.ok(
      'retrieveURL',
      {
        url: `${server.base}/register`,
        timeout: '1',
        method: 'POST',
        'Content-Type': 'application',
        'Content-Subtype': 'json',
      },
      `<body>${body}</body>`,
    )
    assert.equal(got.attrs.responseCode, '200')
    assert.match(JSON.parse(got.text).token, /^[0-9a-f]{32}$/)
    assert.match(
      await s.fails('retrieveURL', { url: 'http://127.0.0.1:1/register', timeout: '1' }),
      /^cannot retrieve http:\/\/127\.0\.0\.1:1\/register: /,
    )
  })

  it('converts a page to a one-page PDF holding its text, through retrieveURL', async () => {
    const s = await signIn(server, 'alice')
    const html = '<html><head><title>t</title></head><body><p>Budget (Q3)</p></body></html>'
    const body = JSON.stringify({ html }).replace(/&/g, '&amp;').replace(/</g, '&lt;')
    const [got] = await s.ok(
      'retrieveURL',
      {
        url: `${server.base}/convert-to-pdf`,
        timeout: '15',
        method: 'POST',
        'Content-Type': 'application',
        'Content-Subtype': 'json',
      },
      `<body>${body}</body>`,
    )
    assert.equal(got.attrs.responseCode, '200')
    const pdf = Buffer.from(JSON.parse(got.text).pdf, 'base64').toString('latin1')
    assert.match(pdf, /^%PDF-1\.4\n/)
    assert.match(pdf, /\(Budget \\\(Q3\\\)\) Tj/)
    assert.match(pdf, /%%EOF\n$/)
    const xref = Number(/startxref\n(\d+)/.exec(pdf)[1])
    assert.equal(pdf.slice(xref, xref + 4), 'xref')
    const refused = await fetch(`${server.base}/convert-to-pdf`, { method: 'POST', body: '{}' })
    assert.deepEqual([refused.status, await refused.json()], [400, { error: 'html missing' }])
  })

  it('serves the editor page, which answers saves until silenced', async () => {
    const { token } = await (
      await fetch(`${server.base}/register`, {
        method: 'POST',
        body: JSON.stringify({ username: 'alice', password: 'alice-secret' }),
      })
    ).json()
    const url = `${server.base}/browser/dist/cool.html?WOPISrc=${encodeURIComponent('http://bridge:8200/x')}&access_token=${token}&permission=readonly&lang=en`
    const page = await (await fetch(url)).text()
    assert.match(page, /Action_Save_Resp/)
    assert.match(page, /const silent = false/)
    await control.post('files/settings', { officeSilent: true })
    assert.match(await (await fetch(url)).text(), /const silent = true/)
    const { opens } = await control.get('files/office')
    assert.deepEqual(opens[0], {
      wopiSrc: 'http://bridge:8200/x',
      user: 'alice',
      permission: 'readonly',
      lang: 'en',
    })
  })
})
