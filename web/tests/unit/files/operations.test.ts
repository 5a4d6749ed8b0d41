// @vitest-environment node
// The storage requests as the server sees them: path forms, links, access lists, public links,
// listings and the locks with their renewals. The engine is the real one; the client a stand-in.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'

import { Failure } from '@/bridge/failure'
import { initEngine } from '@/engine/facade'
import { serveEngineFiles } from '../engine/engineFiles'

interface Sent {
  op: string
  attrs: Record<string, unknown>
}

type Answer = (attrs: Record<string, unknown>) => unknown[]

const fake = vi.hoisted(() => ({
  sent: [] as { op: string; attrs: Record<string, unknown> }[],
  answers: new Map<string, (attrs: Record<string, unknown>) => unknown[]>(),
  seeded: [] as unknown[],
}))

vi.mock('@/protocol/client', () => {
  const client = {
    getSessionId: () => 'S1',
    getBaseUrl: () => 'https://mail.example.test',
    getUserName: () => 'alice',
    async request(op: string, attrs: Record<string, unknown> = {}) {
      fake.sent.push({ op, attrs })
      return { id: 'r', data: fake.answers.get(op)?.(attrs) ?? [] }
    },
  }
  return { getVEXMOClient: () => client, currentVEXMOClient: () => client }
})
vi.mock('@/bridge/host', () => ({
  host: () => ({ serverBaseUrl: () => 'https://mail.example.test' }),
}))
vi.mock('@/services/files/filesSync', () => ({
  putRows: async (rows: unknown[]) => {
    fake.seeded.push(...rows)
  },
}))

const writing = await import('@/services/files/writing')
const listing = await import('@/services/files/listing')
const attributes = await import('@/services/files/attributes')
const addresses = await import('@/services/files/addresses')
const locks = await import('@/services/files/locks')
const folders = await import('@/services/files/folders')
const { dropUserState } = await import('@/protocol/userState')

const sent = (op: string): Sent[] => fake.sent.filter((s) => s.op === op)
const answer = (op: string, reply: Answer) => fake.answers.set(op, reply)

beforeAll(async () => {
  serveEngineFiles()
  await initEngine()
})

beforeEach(() => {
  fake.sent.length = 0
  fake.seeded.length = 0
  fake.answers.clear()
})

describe('paths sent', () => {
  it.each([
    ['relative', () => writing.removeItem('Docs/a.txt'), 'fileRemove', '/Docs/a.txt'],
    ['absolute', () => writing.removeItem('/Docs/a.txt'), 'fileRemove', '/Docs/a.txt'],
    ['shared', () => writing.removeItem('~bob/Docs/a.txt'), 'fileRemove', '~bob/Docs/a.txt'],
    ['new folder', () => writing.createDirectory('New'), 'fileDirCreate', '/New'],
    ['raw remove', () => writing.fileRemove('Docs/a.txt'), 'fileRemove', 'Docs/a.txt'],
    ['raw attributes', () => attributes.fileAttrRead('a.txt'), 'fileAttrRead', 'a.txt'],
  ])('%s', async (_case, run, op, fileName) => {
    await run()
    expect(sent(op)[0]?.attrs.fileName).toBe(fileName)
  })

  it('renames and copies with both paths made absolute', async () => {
    await writing.renameItem('a.txt', 'Docs/a.txt')
    await writing.fileCopy('a.txt', 'b.txt', { overwrite: true })
    expect(sent('fileRename')[0]?.attrs).toMatchObject({
      fileName: '/a.txt',
      newName: '/Docs/a.txt',
    })
    expect(sent('fileCopy')[0]?.attrs).toMatchObject({
      fileName: 'a.txt',
      newName: 'b.txt',
      overwrite: 'yes',
    })
  })
})

describe('listing', () => {
  const info = (name: string, type: string) => ({
    _tagName: 'fileInfo',
    fileName: name,
    type,
    size: '12',
  })

  it('lists folders first, gives paths under the folder, and seeds the sync cache', async () => {
    answer('fileList', () => [
      {
        _tagName: 'fileList',
        _children: [info('b.txt', 'file'), info('Zeta', 'directory'), info('a.txt', 'file')],
      },
    ])
    const items = await listing.listFiles('/Docs')
    expect(sent('fileList')[0]?.attrs.directory).toBe('/Docs')
    expect(items.map((i) => i.path)).toEqual(['/Docs/Zeta', '/Docs/a.txt', '/Docs/b.txt'])
    // the seed waits for the folder to be painted
    await vi.waitFor(() => expect(fake.seeded).toHaveLength(3), { timeout: 30_000 })
    await listing.listFiles('/')
    expect(sent('fileList')[1]?.attrs.directory).toBeUndefined()
  })
})

describe('addresses', () => {
  it('encodes each segment of download and protected folder links', () => {
    expect(addresses.getDownloadUrl('Docs/Q#1 plan.txt')).toBe(
      'https://mail.example.test/Session/S1/DOWNLOAD/Docs/Q%231%20plan.txt',
    )
    expect(addresses.getPreviewUrl('/Docs/a b.txt')).toBe(
      'https://mail.example.test/Session/S1/PRIVATE/Docs/a%20b.txt',
    )
    expect(addresses.getPublicUrl('/private/Team Docs/Q#1', 'k3Y', true)).toBe(
      'https://mail.example.test/filebrowser.wzqk?subDir=~alice@mail.example.test/protected/' +
        'Team%20Docs/pwd/k3Y/Q%231',
    )
  })

  it('builds the links of other places with the owner of a shared path', () => {
    const link = addresses.getPublicUrl('~bob@example.test/Docs/a b.txt', 'k3Y')
    expect(link).toContain('~bob@example.test')
    expect(link).toContain('a%20b.txt')
    expect(addresses.getPublicUrl('/Docs/a.txt', '')).toBeNull()
  })
})

describe('access lists', () => {
  const withAcl =
    (...entries: [string, string][]) =>
    () => [
      {
        _tagName: 'fileAttrRead',
        _children: [
          {
            _tagName: 'ACL',
            _children: entries.map(([key, rights]) => ({ _tagName: 'subKey', key, _text: rights })),
          },
        ],
      },
    ]

  it('reads entries with their display text', async () => {
    answer('fileAttrRead', withAcl(['bob@example.test', 'lr ']))
    expect(await attributes.getACL('Docs')).toEqual([
      { user: 'bob@example.test', rights: 'lr', displayRights: 'Read' },
    ])
  })

  it('writes the list with every value escaped, and the delete form when it empties', async () => {
    answer('fileAttrRead', withAcl(['bob@example.test', 'lr']))
    await attributes.setACL('Docs', `o'neil&"co"@example.test`, 'lrw')
    expect(sent('fileAttrWrite')[0]?.attrs).toMatchObject({
      fileName: '/Docs',
      body:
        '<ACL><subKey key="bob@example.test">lr</subKey>' +
        '<subKey key="o&apos;neil&amp;&quot;co&quot;@example.test">lrw</subKey></ACL>',
    })
    await attributes.removeACL('Docs', 'bob@example.test')
    expect(sent('fileAttrWrite')[1]?.attrs.body).toBe('<ACL mode="delete"/>')
  })
})

describe('public links and guest uploads', () => {
  it('a folder link writes a fresh password and the index marker', async () => {
    const state = await attributes.setShared('/Shared', true, true)
    expect(state.key).toMatch(/^[A-Za-z0-9]{8}$/)
    expect(sent('fileAttrWrite')[0]?.attrs.body).toBe(
      `<accessPwd><key>${state.key}</key></accessPwd>`,
    )
    expect(sent('fileWrite')[0]?.attrs).toMatchObject({
      fileName: '/Shared/allow_index',
      position: 'new',
      body: '<base64>AA==</base64>',
    })
    expect(state.publicUrl).toBe('https://mail.example.test/~alice@mail.example.test/Shared')
    const inPrivate = await attributes.setShared('/private/Q3 report.pdf', true, false)
    expect(inPrivate.publicUrl).toBe(
      'https://mail.example.test/~alice@mail.example.test/protected/pwd/' +
        `${inPrivate.key}/Q3%20report.pdf`,
    )
  })

  it('guest uploads make a link first when there is none', async () => {
    const state = await attributes.setUploadEnabled('/Shared', true)
    const bodies = sent('fileAttrWrite').map((s) => s.attrs.body)
    expect(bodies[0]).toMatch(/^<accessPwd><key>[A-Za-z0-9]{8}<\/key><\/accessPwd>$/)
    expect(bodies[1]).toBe('<customAttr><uploadEnabled>1</uploadEnabled></customAttr>')
    expect(state).toMatchObject({ isUploadEnabled: true, linkCreated: true })
    expect(state.uploadUrl).toContain(state.accessPwd)
  })

  it('attributes give links from the stored password, and uploads only when enabled', async () => {
    const stored = (uploads: string) => () => [
      {
        _tagName: 'fileAttrRead',
        _children: [
          { _tagName: 'accessPwd', _children: [{ _tagName: 'key', _text: 'PwD12345' }] },
          { _tagName: 'customAttr', _children: [{ _tagName: 'uploadEnabled', _text: uploads }] },
        ],
      },
    ]
    answer('fileAttrRead', stored('0'))
    const off = await attributes.getFileAttributes('/Shared', true)
    expect(off).toMatchObject({ accessPwd: 'PwD12345', isShared: true, isUploadEnabled: false })
    expect(off.viewerUrl).toContain('/pwd/PwD12345/')
    expect(off.uploadUrl).toBeNull()
    answer('fileAttrRead', stored('1'))
    expect((await attributes.getFileAttributes('/Shared', true)).uploadUrl).toContain('PwD12345')
  })
})

describe('marks of listed items', () => {
  it('reads links, rights and locks from the raw answers, one request per item', async () => {
    const items = ['/a.txt', '/b.txt', '/c.txt'].map((path) => ({
      ...listingItem(path),
      isLocked: true,
      lockedBy: 'stale',
    }))
    answer('fileAttrRead', (attrs) => {
      if (attrs.fileName === '/c.txt') throw new Failure('notFound', 'no such file: c.txt')
      return attrs.fileName === '/a.txt'
        ? [
            {
              _tagName: 'fileAttrRead',
              _children: [
                { _tagName: 'accessPwd', _children: [{ _tagName: 'key', _text: 'x' }] },
                { _tagName: 'ACL', _children: [{ _tagName: 'subKey', key: 'bob', _text: 'lr' }] },
                {
                  _tagName: 'locks',
                  _children: [
                    {
                      _tagName: 'elem',
                      _children: [
                        { _tagName: 'owner', _text: 'bob@example.test' },
                        { _tagName: 'expires', _text: '20261218T120000Z' },
                      ],
                    },
                  ],
                },
              ],
            },
          ]
        : [{ _tagName: 'fileAttrRead' }]
    })
    await attributes.fetchItemAttributes(items)
    expect(sent('fileAttrRead')).toHaveLength(3)
    expect(items[0]).toMatchObject({
      hasPublicLink: true,
      hasACL: true,
      additionalState: 3,
      isLocked: true,
      lockedBy: 'bob@example.test',
      lockTimeTill: '20261218T120000Z',
    })
    expect(items[1]).toMatchObject({ additionalState: 0, isLocked: false, lockedBy: '' })
    expect(items[2]).toMatchObject({ isLocked: true, lockedBy: 'stale' })
  })
})

function listingItem(path: string) {
  return {
    name: path.slice(1),
    path,
    type: 'file' as const,
    size: 1,
    modified: '',
    isDirectory: false,
    isShared: false,
    hasACL: false,
    hasPublicLink: false,
    additionalState: 0,
    isLocked: false,
    lockedBy: '',
    lockToken: '',
    lockTimeTill: '',
  }
}

describe('subscriptions and the tree', () => {
  it('sends the attribute form and groups shared folders per owner', async () => {
    await folders.subscribe('~bob@example.test/Team')
    await folders.unsubscribe('~bob@example.test/Team')
    expect(sent('fileSubUpdate').map((s) => s.attrs)).toEqual([
      { fileName: '~bob@example.test/Team', subscription: 'yes' },
      { fileName: '~bob@example.test/Team', subscription: 'no' },
    ])
    answer('fileSubList', () => [
      {
        _tagName: 'fileSubList',
        _children: [
          { _tagName: 'fileSubscription', fileName: '~bob@example.test/Team/Plans' },
          { _tagName: 'fileSubscription', fileName: '~bob@example.test' },
          { _tagName: 'fileSubscription', fileName: 'not-shared' },
        ],
      },
    ])
    const [owner] = await folders.getSharedFolders()
    expect(owner).toMatchObject({
      path: '~bob@example.test',
      displayName: 'bob',
      type: 'sharedOwner',
    })
    expect(owner?.children.map((c) => c.displayName)).toEqual(['Plans', 'Files'])
  })
})

describe('locks', () => {
  afterEach(async () => {
    await dropUserState()
    vi.useRealTimers()
  })

  it('held for 20 minutes is renewed four times, each to five minutes ahead', async () => {
    vi.useFakeTimers({ now: new Date(2026, 11, 18, 9, 0, 0) })
    answer('fileLock', () => [{ _tagName: 'fileLock', token: 'T1' }])
    const { token } = await locks.lockFileItem('Docs/a.docx')
    expect(token).toBe('T1')
    expect(locks.getHeldLockToken('/Docs/a.docx')).toBe('T1')
    await vi.advanceTimersByTimeAsync(20 * 60 * 1000)
    const requests = sent('fileLock')
    expect(requests).toHaveLength(5)
    for (const r of requests.slice(1)) {
      expect(r.attrs.token).toBe('T1')
      const sentAt = new Date(2026, 11, 18, 9, 0, 0).getTime()
      const n = requests.indexOf(r)
      const due = new Date(sentAt + n * 295_000 + 300_000)
      expect(r.attrs.timeTill).toBe(compact(due))
    }
    expect(requests[0]?.attrs).toMatchObject({
      fileName: '/Docs/a.docx',
      mode: 'lock',
      scope: 'exclusive',
      type: 'write',
      body: '<owner>alice@mail.example.test</owner>',
    })
  })

  it('a failed renewal forgets the lock and stops renewing', async () => {
    vi.useFakeTimers()
    answer('fileLock', (attrs) => {
      if (attrs.token) throw new Failure('lockNotFound', 'lock is not found')
      return [{ _tagName: 'fileLock', token: 'T2' }]
    })
    await locks.lockFileItem('/a.docx')
    await vi.advanceTimersByTimeAsync(20 * 60 * 1000)
    expect(sent('fileLock')).toHaveLength(2)
    expect(locks.getHeldLockToken('/a.docx')).toBeUndefined()
  })

  it('an answer without a token is refused', async () => {
    await expect(locks.lockFileItem('/a.docx')).rejects.toThrow(
      'fileLock: no token in response — server likely rejected the request',
    )
  })

  it.each([
    ['expired on the server', 'lockNotFound', 'storage file lock is not found', null],
    ['refused', 'refused', 'access denied', 'access denied'],
  ])('unlocking a lock %s', async (_case, kind, text, thrown) => {
    vi.useFakeTimers()
    answer('fileLock', (attrs) => {
      if (attrs.mode === 'unlock') throw new Failure(kind as 'refused', text)
      return [{ _tagName: 'fileLock', token: 'T3' }]
    })
    await locks.lockFileItem('/a.docx')
    const unlocking = locks.unlockFileItem('/a.docx')
    if (thrown) await expect(unlocking).rejects.toThrow(thrown)
    else await expect(unlocking).resolves.toBeUndefined()
    expect(sent('fileLock')[1]?.attrs).toMatchObject({ mode: 'unlock', token: 'T3' })
    expect(locks.getHeldLockToken('/a.docx')).toBeUndefined()
    await vi.advanceTimersByTimeAsync(10 * 60 * 1000)
    expect(sent('fileLock')).toHaveLength(2)
  })

  it('unlocking without any token sends nothing', async () => {
    await locks.unlockFileItem('/never-locked.docx')
    expect(sent('fileLock')).toHaveLength(0)
  })

  it.each([
    ['free', () => [], { locked: false, mine: false }],
    [
      'mine',
      () => [
        {
          _tagName: 'fileLock',
          owner: 'alice@mail.example.test',
          timeTill: '20261218T100000Z',
          token: 'T',
        },
      ],
      { locked: true, mine: true, expires: Date.UTC(2026, 11, 18, 10), token: 'T' },
    ],
    [
      "someone else's",
      () => {
        throw new Failure('fileLocked', 'storage file is locked')
      },
      { locked: true, mine: false },
    ],
  ])('testing a %s file', async (_case, reply, expected) => {
    answer('fileLock', reply)
    expect(await locks.testFileLock('a.docx')).toMatchObject(expected)
  })
})

function compact(d: Date): string {
  const two = (n: number) => String(n).padStart(2, '0')
  return `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}T${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}`
}

describe('server-side fetch', () => {
  it('escapes the body and every header, names with all five entities', async () => {
    const { httpCall } = await import('@/services/files/httpCall')
    await httpCall('https://api.example.test/x', {
      method: 'POST',
      body: '{"a":"<b>&"}',
      headers: { [`X-"Q'`]: 'a<b>&c' },
      timeout: 5,
    })
    expect(sent('retrieveURL')[0]?.attrs).toMatchObject({
      url: 'https://api.example.test/x',
      timeout: '5',
      method: 'POST',
      body:
        '<body>{"a":"&lt;b&gt;&amp;"}</body>' +
        '<supplFields><field name="X-&quot;Q&apos;">a&lt;b&gt;&amp;c</field></supplFields>',
    })
  })
})
