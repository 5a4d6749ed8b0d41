// The file storage of the test server over its own protocol: reading and writing, uploads,
// copies and moves, limits, other users' files by their access rights, attributes and public
// links, locks, subscriptions and the skin's templates.
import assert from 'node:assert/strict'
import { after, before, beforeEach, describe, it } from 'node:test'
import { crc32 } from 'node:zlib'
import { parse } from '../src/xml.mjs'
import { signIn, startServer } from './peer.mjs'

let server
let control
before(async () => {
  server = await startServer()
  control = server.control
})
after(() => server.stop())
beforeEach(() => control.post('reset'))

const b64 = (text) => Buffer.from(text).toString('base64')
const writeBinary = (s, fileName, text, attrs = {}) =>
  s.request(
    'fileWrite',
    { fileName, type: 'binary', position: 'new', ...attrs },
    `<base64>${b64(text)}</base64>`,
  )

describe('reading and writing', () => {
  it('keeps bytes written in base64 and reads them as binary, as text and in slices', async () => {
    const s = await signIn(server, 'alice')
    assert.equal((await writeBinary(s, '/docs/hello.txt', 'Hello, world')).error, null)
    const cases = [
      [{ type: 'binary' }, 'Hello, world'],
      [{}, 'Hello, world'],
      [{ position: 7, limit: 5 }, 'world'],
      [{ position: 0, limit: 1 }, 'H'],
    ]
    for (const [attrs, want] of cases) {
      const [answer] = await s.ok('fileRead', { fileName: '/docs/hello.txt', ...attrs })
      assert.equal(answer.attrs.fileSize, '12')
      const b = answer.children.find((c) => c.tag === 'base64')
      assert.equal(
        b ? Buffer.from(b.text, 'base64').toString() : answer.text,
        want,
        JSON.stringify(attrs),
      )
    }
  })

  it('answers each write form with the file it leaves, or the server error', async () => {
    const s = await signIn(server, 'alice')
    await writeBinary(s, 'notes.txt', 'abcdef')
    const cases = [
      [{ position: 'new' }, 'xyz', 'file already exists', 'abcdef'],
      [{ append: 'yes' }, 'gh', null, 'abcdefgh'],
      [{ position: '2' }, 'XY', null, 'abXYef'],
      [{}, 'fresh', null, 'fresh'],
    ]
    for (const [attrs, text, error, left] of cases) {
      await control.post('files/write', { user: 'alice', path: 'notes.txt', text: 'abcdef' })
      const a = await s.request(
        'fileWrite',
        { fileName: 'notes.txt', type: 'binary', ...attrs },
        `<base64>${b64(text)}</base64>`,
      )
      assert.equal(a.error, error, JSON.stringify(attrs))
      const { base64 } = await control.get('files/file', { user: 'alice', path: 'notes.txt' })
      assert.equal(Buffer.from(base64, 'base64').toString(), left, JSON.stringify(attrs))
    }
    assert.equal(
      await s.fails('fileWrite', { fileName: 'x.bin', type: 'binary' }, 'plain'),
      'binary data expected in a base64 element',
    )
    assert.equal(await s.fails('fileRead', { fileName: '/none.txt' }), 'no such file: /none.txt')
  })

  it('lists a folder with its entries, hides allow_index unless asked, and counts usage', async () => {
    const s = await signIn(server, 'alice')
    await s.ok('fileDirCreate', { fileName: '/docs/empty' })
    await writeBinary(s, '/docs/a.txt', 'aaa')
    await writeBinary(s, '/docs/allow_index', '\0')
    const [list] = await s.ok('fileList', { directory: '/docs' })
    assert.deepEqual(
      list.children.map((c) => [c.attrs.fileName, c.attrs.type, c.attrs.size]),
      [
        ['a.txt', 'file', '3'],
        ['empty', 'directory', undefined],
      ],
    )
    assert.match(list.children[0].attrs.timeModified, /^\d{8}T\d{6}Z$/)
    const [filtered] = await s.ok('fileList', {
      directory: '/docs',
      filter: 'allow_index',
      showHidden: 'yes',
    })
    assert.deepEqual(
      filtered.children.map((c) => c.attrs.fileName),
      ['allow_index'],
    )
    const [root] = await s.ok('fileList', {})
    assert.deepEqual(
      root.children.map((c) => c.attrs.fileName),
      ['docs', 'profile.vcf'],
    )
    assert.equal(
      await s.fails('fileList', { directory: '/nowhere' }),
      'unknown directory: /nowhere',
    )
    const [info] = await s.ok('fileDirInfo', { directory: '' })
    assert.equal(info.attrs.fileCount, '3')
    assert.ok(Number(info.attrs.sizeLimit) > 0 && Number(info.attrs.filesLimit) > 0)
  })

  it('refuses what goes beyond the size or the file limit', async () => {
    const s = await signIn(server, 'alice')
    const used = (await control.get('files/state', { user: 'alice' })).files.reduce(
      (n, f) => n + f.size,
      0,
    )
    await control.post('files/limits', { user: 'alice', sizeLimit: used + 10, filesLimit: 3 })
    const [status] = await s.ok('readStatus')
    const field = (name) => status.children.find((c) => c.tag === name).text
    assert.deepEqual(
      [field('fileStorageSize'), field('fileStorageQuota')],
      [String(used), String(used + 10)],
    )
    assert.equal((await writeBinary(s, 'a.txt', '0123456789')).error, null)
    assert.equal((await writeBinary(s, 'b.txt', 'x')).error, 'storage quota exceeded')
    await control.post('files/limits', { user: 'alice', sizeLimit: 1e9 })
    assert.equal((await writeBinary(s, 'b.txt', 'x')).error, null)
    assert.equal((await writeBinary(s, 'c.txt', 'x')).error, 'too many files')
  })

  it('stores an upload of the session, once, and never another session’s', async () => {
    const s = await signIn(server, 'alice')
    const other = await signIn(server, 'alice')
    const form = (text) =>
      `--b\r\nContent-Disposition: form-data; name="fileData"; filename="r.txt"\r\n\r\n${text}\r\n--b--\r\n`
    const upload = async (session, name, text) => {
      const r = await fetch(session.url(`UPLOAD/${name}`), { method: 'POST', body: form(text) })
      return parse(await r.text()).documentElement.firstChild.getAttribute('uploadID')
    }
    const id = await upload(s, 'up1', 'report body')
    assert.equal(
      await other.fails('fileStore', { uploadID: id, fileName: '/r.txt' }),
      'unknown upload up1',
    )
    await s.ok('fileStore', { uploadID: id, fileName: '/r.txt' })
    assert.equal(
      await s.fails('fileStore', { uploadID: id, fileName: '/r.txt' }),
      'unknown upload up1',
    )
    const id2 = await upload(s, 'up2', 'second')
    assert.equal(
      await s.fails('fileStore', { uploadID: id2, fileName: '/r.txt' }),
      'file already exists',
    )
    await s.ok('fileStore', { uploadID: id2, fileName: '/r.txt', overwrite: 'yes' })
    const cases = [
      ['DOWNLOAD/r.txt', "attachment; filename*=UTF-8''r.txt"],
      ['PRIVATE/r.txt', "inline; filename*=UTF-8''r.txt"],
    ]
    for (const [path, disposition] of cases) {
      const r = await fetch(s.url(path))
      assert.deepEqual(
        [await r.text(), r.headers.get('content-disposition')],
        ['second', disposition],
      )
    }
  })

  it('copies, renames and removes files and folders', async () => {
    const s = await signIn(server, 'alice')
    await writeBinary(s, '/a/one.txt', '1')
    await writeBinary(s, '/a/sub/two.txt', '2')
    await s.ok('fileCopy', { fileName: '/a', newName: '/b' })
    await s.ok('fileRename', { fileName: '/b/one.txt', newName: '/b/uno.txt' })
    assert.equal(
      await s.fails('fileCopy', { fileName: '/a/one.txt', newName: '/b/uno.txt' }),
      'file already exists',
    )
    await s.ok('fileCopy', { fileName: '/a/one.txt', newName: '/b/uno.txt', overwrite: 'yes' })
    assert.equal(
      await s.fails('fileRename', { fileName: '/a', newName: '/a/sub/in' }),
      'cannot move a folder into itself',
    )
    await s.ok('fileDirRename', { fileName: '/a/sub', newName: '/moved' })
    await s.ok('fileRemove', { fileName: '/a/one.txt' })
    assert.equal(
      await s.fails('fileRemove', { fileName: '/a/one.txt' }),
      'no such file: /a/one.txt',
    )
    assert.equal(await s.fails('fileDirCreate', { fileName: '/b' }), 'file already exists')
    await s.ok('fileDirRemove', { fileName: '/b' })
    const { files } = await control.get('files/state', { user: 'alice' })
    assert.deepEqual(
      files.map((f) => f.path),
      ['moved/two.txt', 'profile.vcf'],
    )
  })
})

describe('other users’ files', () => {
  it('allows each request as the owner’s access list says', async () => {
    await control.post('files/write', { user: 'bob', path: 'Shared/plan.txt', text: 'plan' })
    await control.post('files/write', { user: 'bob', path: 'Private/secret.txt', text: 'secret' })
    const cases = [
      ['', 'fileList', { directory: '~bob/Shared' }, 'access denied'],
      ['l', 'fileList', { directory: '~bob/Shared' }, null],
      ['l', 'fileRead', { fileName: '~bob/Shared/plan.txt' }, 'access denied'],
      ['lr', 'fileRead', { fileName: '~bob/Shared/plan.txt' }, null],
      ['lr', 'fileRemove', { fileName: '~bob/Shared/plan.txt' }, 'access denied'],
      ['lr', 'fileCopy', { fileName: '~bob/Shared/plan.txt', newName: '/copy.txt' }, null],
      ['lr', 'fileAttrWrite', { fileName: '~bob/Shared/plan.txt' }, 'access denied'],
      ['lrw', 'fileDirCreate', { fileName: '~bob/Shared/new' }, null],
      ['lrwd', 'fileRemove', { fileName: '~bob/Shared/plan.txt' }, null],
      ['lrwda', 'fileRead', { fileName: '~bob/Private/secret.txt' }, 'access denied'],
    ]
    for (const [rights, op, attrs, error] of cases) {
      await control.post('reset')
      await control.post('files/write', { user: 'bob', path: 'Shared/plan.txt', text: 'plan' })
      await control.post('files/write', { user: 'bob', path: 'Private/secret.txt', text: 'secret' })
      if (rights)
        await control.post('files/attrs', {
          user: 'bob',
          path: 'Shared',
          acl: [{ user: 'alice', rights }],
        })
      const s = await signIn(server, 'alice')
      assert.equal(await s.fails(op, attrs), error, `${rights} ${op}`)
    }
  })

  it('serves another user’s file by DOWNLOAD only with the read right', async () => {
    await control.post('files/write', { user: 'bob', path: 'Shared/plan.txt', text: 'plan' })
    const s = await signIn(server, 'alice')
    assert.equal((await fetch(s.url('DOWNLOAD/~bob/Shared/plan.txt'))).status, 403)
    await control.post('files/attrs', {
      user: 'bob',
      path: 'Shared',
      acl: [{ user: 'anyone', rights: 'lr' }],
    })
    const r = await fetch(s.url('DOWNLOAD/~bob/Shared/plan.txt'))
    assert.equal(await r.text(), 'plan')
    assert.equal((await fetch(s.url('PRIVATE/none.txt'))).status, 404)
  })

  it('subscribes to a shared folder in both request forms and lists it', async () => {
    await control.post('files/write', { user: 'bob', path: 'Shared/plan.txt', text: 'plan' })
    const s = await signIn(server, 'alice')
    assert.equal(
      await s.fails('fileSubUpdate', { fileName: '~bob/Shared', subscription: 'yes' }),
      'access denied',
    )
    await control.post('files/attrs', {
      user: 'bob',
      path: 'Shared',
      acl: [{ user: 'alice', rights: 'lr' }],
    })
    await s.ok('fileSubUpdate', { fileName: '~bob/Shared', subscription: 'yes' })
    await s.ok('fileSubUpdate', {}, '<fileSubscription fileName="~bob/Shared/" mode="add"/>')
    const [list] = await s.ok('fileSubList')
    assert.deepEqual(
      list.children.map((c) => [c.tag, c.attrs.fileName]),
      [['fileSubscription', '~bob/Shared']],
    )
    await s.ok('fileSubUpdate', { fileName: '~bob/Shared', subscription: 'no' })
    assert.equal(
      await s.fails('fileSubUpdate', { fileName: '~bob/Shared', subscription: 'no' }),
      'not subscribed to ~bob/Shared',
    )
  })
})

describe('attributes and public links', () => {
  it('reads back the attributes in the forms they were written', async () => {
    const s = await signIn(server, 'alice')
    await s.ok('fileDirCreate', { fileName: '/pub' })
    await s.ok('fileAttrWrite', { fileName: '/pub' }, '<accessPwd><key>Ab3dEf9h</key></accessPwd>')
    await s.ok(
      'fileAttrWrite',
      { fileName: '/pub' },
      '<customAttr><uploadEnabled>1</uploadEnabled></customAttr>',
    )
    await s.ok(
      'fileAttrWrite',
      { fileName: '/pub' },
      '<ACL><subKey key="bob">lr</subKey><subKey key="tina">lrw</subKey></ACL>',
    )
    const [read] = await s.ok('fileAttrRead', { fileName: '/pub' })
    const byTag = Object.fromEntries(read.children.map((c) => [c.tag, c]))
    assert.equal(byTag.accessPwd.children[0].text, 'Ab3dEf9h')
    assert.equal(byTag.customAttr.children[0].tag, 'uploadEnabled')
    assert.deepEqual(
      byTag.ACL.children.map((c) => [c.attrs.key, c.text]),
      [
        ['bob', 'lr'],
        ['tina', 'lrw'],
      ],
    )
    await s.ok('fileAttrWrite', { fileName: '/pub' }, '<accessPwd/><ACL mode="delete"/>')
    const [cleared] = await s.ok('fileAttrRead', { fileName: '/pub' })
    assert.deepEqual(
      cleared.children.map((c) => c.tag),
      ['customAttr'],
    )
    assert.equal(await s.fails('fileAttrRead', { fileName: '/none' }), 'no such file: /none')
  })

  it('serves public and protected links with their password only', async () => {
    await control.post('files/write', {
      user: 'alice',
      path: 'private/Team docs/plan.txt',
      text: 'plan',
    })
    await control.post('files/write', { user: 'alice', path: 'public/flyer.txt', text: 'flyer' })
    await control.post('files/attrs', {
      user: 'alice',
      path: 'private/Team docs',
      accessPwd: 'Key12345',
    })
    await control.post('files/attrs', {
      user: 'alice',
      path: 'public/flyer.txt',
      accessPwd: 'Fly12345',
    })
    const cases = [
      ['/~alice/protected/Team%20docs/pwd/Key12345/plan.txt', 200, 'plan'],
      ['/~alice/protected/Team%20docs/pwd/wrong/plan.txt', 403, 'access denied'],
      ['/filebrowser.wzqk?subDir=~alice/protected/pwd/nope/Team%20docs', 403, 'access denied'],
      ['/~alice/public/flyer.txt', 200, 'flyer'],
      ['/~alice/profile.vcf', 403, 'access denied'],
      ['/sys/zelvogw.wzqk/view/~alice/public/flyer.txt/pwd/Fly12345/', 200, 'flyer'],
      ['/sys/zelvogw.wzqk/view/~alice/public/flyer.txt/pwd/nope/', 403, 'access denied'],
    ]
    const page = await fetch(
      `${server.base}/filebrowser.wzqk?subDir=~alice/protected/pwd/Key12345/Team%20docs`,
    )
    assert.match(
      await page.text(),
      /<a href="\/~alice\/protected\/Team%20docs\/pwd\/Key12345\/plan.txt">plan.txt<\/a>/,
    )
    for (const [path, status, body] of cases) {
      const r = await fetch(`${server.base}${path}`)
      assert.deepEqual([r.status, await r.text()], [status, body], path)
    }
  })

  it('takes guest uploads only into a linked folder with uploads on', async () => {
    await control.post('files/dir', { user: 'alice', path: 'inbox' })
    await control.post('files/attrs', { user: 'alice', path: 'inbox', accessPwd: 'Up123456' })
    const url = `${server.base}/sys/zelvogw.wzqk/upload/~alice/inbox/pwd/Up123456/?name=guest.txt`
    assert.equal((await fetch(url, { method: 'POST', body: 'hi' })).status, 403)
    await control.post('files/attrs', {
      user: 'alice',
      path: 'inbox',
      customAttr: { uploadEnabled: '1' },
    })
    assert.equal((await fetch(url, { method: 'POST', body: 'hi' })).status, 200)
    assert.equal((await fetch(url, { method: 'POST', body: 'again' })).status, 409)
    const { base64 } = await control.get('files/file', { user: 'alice', path: 'inbox/guest.txt' })
    assert.equal(Buffer.from(base64, 'base64').toString(), 'hi')
  })

  it('answers the gateway health while it is switched on', async () => {
    const health = () => fetch(`${server.base}/sys/zelvogw.wzqk/health`)
    assert.match(await (await health()).text(), /zelvo-gateway-helper/)
    await control.post('files/settings', { gateway: false })
    assert.equal((await health()).status, 404)
  })
})

describe('locks', () => {
  const lockAttrs = (extra = {}) => ({
    fileName: '/doc.docx',
    mode: 'lock',
    scope: 'exclusive',
    type: 'write',
    timeTill: '20991231T235959Z',
    ...extra,
  })

  it('locks, refreshes with the token, keeps others out and unlocks', async () => {
    await control.post('files/write', { user: 'alice', path: 'doc.docx', text: 'doc' })
    await control.post('files/attrs', {
      user: 'alice',
      path: '',
      acl: [{ user: 'bob', rights: 'lrwd' }],
    })
    const alice = await signIn(server, 'alice')
    const bob = await signIn(server, 'bob')
    const [lock] = await alice.ok('fileLock', lockAttrs(), '<owner>alice@example.test</owner>')
    const token = lock.attrs.token
    assert.match(token, /^opaquelocktoken:/)
    assert.equal(await alice.fails('fileLock', lockAttrs()), 'storage file is locked')
    const [refreshed] = await alice.ok(
      'fileLock',
      lockAttrs({ token, timeTill: '20991231T000000Z' }),
    )
    assert.deepEqual([refreshed.attrs.token, refreshed.attrs.timeTill], [token, '20991231T000000Z'])
    const bobFile = { fileName: '~alice/doc.docx' }
    assert.equal(
      await bob.fails('fileLock', { ...lockAttrs(), ...bobFile }),
      'storage file is locked',
    )
    assert.equal(await bob.fails('fileRemove', bobFile), 'storage file is locked')
    assert.equal(
      (await writeBinary(bob, '~alice/doc.docx', 'x', { position: '' })).error,
      'storage file is locked',
    )
    const [tested] = await bob.ok('fileLock', { ...bobFile, mode: 'testLock' })
    assert.deepEqual([tested.attrs.owner, tested.attrs.token], ['alice@example.test', undefined])
    const [own] = await alice.ok('fileLock', { fileName: '/doc.docx', mode: 'testLock' })
    assert.equal(own.attrs.token, token)
    assert.equal(
      await alice.fails('fileLock', {
        fileName: '/doc.docx',
        mode: 'unlock',
        token: 'opaquelocktoken:x',
      }),
      'lock is not found',
    )
    await control.post('files/write', { user: 'alice', path: 'tmp.docx', text: 'saved' })
    await alice.ok('fileCopy', { fileName: '/tmp.docx', newName: '/doc.docx', overwrite: 'yes' })
    assert.equal(await bob.fails('fileRemove', bobFile), 'storage file is locked')
    await alice.ok('fileLock', { fileName: '/doc.docx', mode: 'unlock', token })
    const untested = await alice.ok('fileLock', { fileName: '/doc.docx', mode: 'testLock' })
    assert.deepEqual(
      untested.filter((e) => e.tag === 'fileLock'),
      [],
    )
    await bob.ok('fileRemove', bobFile)
  })

  it('forgets an expired lock: unlocking or refreshing it fails with "lock is not found"', async () => {
    await control.post('files/write', { user: 'alice', path: 'doc.docx', text: 'doc' })
    const alice = await signIn(server, 'alice')
    const [lock] = await alice.ok('fileLock', lockAttrs())
    await control.post('files/expire-locks', { user: 'alice' })
    assert.equal(
      await alice.fails('fileUnlock', { fileName: '/doc.docx', lockToken: lock.attrs.token }),
      'lock is not found',
    )
    assert.equal(
      await alice.fails('fileLock', lockAttrs({ token: lock.attrs.token })),
      'lock is not found',
    )
    assert.equal(
      await alice.fails('fileLock', lockAttrs({ timeTill: '20000101T000000Z' })),
      'lock time is in the past',
    )
    await control.post('files/lock', { user: 'alice', path: 'doc.docx', by: 'tina' })
    const [attrs] = await alice.ok('fileAttrRead', { fileName: '/doc.docx' })
    const elem = attrs.children.find((c) => c.tag === 'locks').children[0]
    assert.deepEqual(
      elem.children.map((c) => c.tag),
      ['owner', 'expires'],
    )
    assert.equal(elem.children[0].text, 'tina@example.test')
  })
})

describe('templates of the skin', () => {
  /** The entries of a stored zip, each checked against its CRC. */
  function unzip(bytes) {
    const out = new Map()
    let at = 0
    while (bytes.readUInt32LE(at) === 0x04034b50) {
      const size = bytes.readUInt32LE(at + 18)
      const nameLength = bytes.readUInt16LE(at + 26)
      const name = bytes.subarray(at + 30, at + 30 + nameLength).toString()
      const data = bytes.subarray(at + 30 + nameLength, at + 30 + nameLength + size)
      assert.equal(crc32(data), bytes.readUInt32LE(at + 14), name)
      out.set(name, data.toString())
      at += 30 + nameLength + size
    }
    return out
  }

  it('serves the three templates as office packages of well-formed parts', async () => {
    const s = await signIn(server, 'alice')
    const cases = [
      ['documenttemplate_text.docx', 'word/document.xml'],
      ['documenttemplate_spreadsheet.xlsx', 'xl/worksheets/sheet1.xml'],
      ['documenttemplate_presentation.pptx', 'ppt/slides/slide1.xml'],
    ]
    for (const [name, part] of cases) {
      const [answer] = await s.ok('skinFileRead', {
        fileName: name,
        type: 'binary',
        skinName: 'zelvo',
      })
      const entries = unzip(Buffer.from(answer.children[0].text, 'base64'))
      assert.ok(entries.has('[Content_Types].xml') && entries.has(part), name)
      for (const [entry, text] of entries)
        assert.doesNotThrow(() => parse(text), `${name} ${entry}`)
    }
    assert.equal(
      await s.fails('skinFileRead', { fileName: 'x.docx', type: 'binary', skinName: 'zelvo' }),
      'no such file: x.docx',
    )
    assert.equal(
      await s.fails('skinFileRead', { fileName: cases[0][0], skinName: 'other' }),
      'unknown skin other',
    )
  })
})
