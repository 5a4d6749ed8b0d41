// @vitest-environment node
// The server-built mail index: stored copies and their layout checks, the download, the flags and
// date rules, the queries and the throttled save, against real sql.js.
import initSqlJs from 'sql.js'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

import { buildMailDb, type FixtureAttachment, type FixtureRow, type Layout } from './mailDbFixture'

const io = vi.hoisted(() => ({
  stored: new Map<string, Uint8Array>(),
  writes: [] as string[],
  download: null as Uint8Array | null,
  downloads: 0,
}))

vi.mock('@/services/search/sqlEngine', () => ({ loadSqlEngine: () => initSqlJs() }))
vi.mock('@/protocol/client', () => ({ currentVEXMOClient: () => ({ getUserName: () => 'alice' }) }))
vi.mock('@/services/search/indexDownload', () => ({
  downloadIndexFile: async () => {
    io.downloads += 1
    return io.download
  },
}))
vi.mock('@/services/search/indexStore', () => ({
  indexKey: (name: string, user: string) => (user ? `${name}:${user}` : name),
  readStoredIndex: async (key: string) => io.stored.get(key) ?? null,
  writeStoredIndex: async (key: string, data: Uint8Array) => {
    io.writes.push(key)
    io.stored.set(key, data)
  },
  deleteIndexDatabase: async () => io.stored.clear(),
}))

const index = await import('@/services/search/mailIndex')
const queries = await import('@/services/search/mailIndexQueries')
const edits = await import('@/services/search/mailIndexEdits')
const { readDate, readFlags } = await import('@/services/search/mailIndexRows')

const POSITIONAL = (head: string) => head.padEnd(20, '-')

const ROWS: FixtureRow[] = [
  {
    mailbox: 'INBOX',
    uid: 1,
    date: 1700000000,
    subject: 'Quarterly report',
    sender: 'Bob <bob@example.test>',
    attachments: 'Report.PDF',
    flags: POSITIONAL('S'),
    size: 2048,
    body: 'budget meeting notes',
  },
  {
    mailbox: 'INBOX',
    uid: '2',
    date: 1700000100,
    subject: 'Lunch plans',
    flags: POSITIONAL('--F'),
    body: 'pizza',
  },
  {
    mailbox: 'INBOX',
    uid: 3,
    date: 1700000200,
    subject: 'Labels',
    flags: 'Seen $CustomLabel12',
    body: 'budget',
  },
  {
    mailbox: 'Archive',
    uid: 4,
    date: 1700000300,
    subject: 'Old budget',
    flags: 'Seen,$CustomLabel1,$Label2',
    body: 'budget',
  },
  { mailbox: 'Archive', uid: 5, date: 946684800, subject: '', flags: '' },
]

const ATTACHMENTS: FixtureAttachment[] = [
  {
    mailbox: 'INBOX',
    uid: 1,
    filename: 'Report.PDF',
    extension: 'PDF',
    content: 'Revenue table for Q3',
  },
  {
    mailbox: 'Archive',
    uid: 4,
    filename: 'scan.pdf',
    extension: 'pdf',
    content: 'old revenue scan',
  },
]

async function storeCopy(layout: Layout = 'current', rows = ROWS): Promise<void> {
  io.stored.set('mail.db:alice', await buildMailDb(rows, ATTACHMENTS, layout))
}

const uids = (list: { mailbox: string; uid: string }[]) => list.map((r) => `${r.mailbox}:${r.uid}`)

beforeEach(() => {
  io.stored.clear()
  io.writes.length = 0
  io.download = null
  io.downloads = 0
})

afterEach(async () => {
  vi.useRealTimers()
  await index.closeLocalIndex()
})

describe('flags and date rules', () => {
  it.each([
    ['', []],
    [POSITIONAL('SAFT'), ['Seen', 'Answered', 'Flagged', 'Draft']],
    [POSITIONAL('S-F'), ['Seen', 'Flagged']],
    ['x'.repeat(19), ['x'.repeat(19)]],
    ['Seen,Flagged', ['Seen', 'Flagged']],
    ['Seen ,  $Label1\t$HasAttachment', ['Seen', '$Label1', '$HasAttachment']],
    ['SAF'.padEnd(24, ' '), ['SAF']],
  ])('flags %j read as %j', (text, flags) => {
    expect(readFlags(text)).toEqual(flags)
  })

  it.each([
    [null, null],
    [0, null],
    [-5, null],
    [946684800, null],
    ['946684800', null],
    [946684801, new Date(946684801000)],
    [4102444799, new Date(4102444799000)],
    [4102444800, null],
    ['2024-03-01T10:00:00Z', new Date('2024-03-01T10:00:00Z')],
    ['1999-12-31T10:00:00Z', null],
    ['2024', null],
    ['not a date', null],
  ])('date %j reads as %j', (value, date) => {
    expect(readDate(value)).toEqual(date)
  })
})

describe('loading', () => {
  it('uses a stored copy of the current layout without downloading', async () => {
    await storeCopy()
    expect(await index.initLocalIndex()).toBe(true)
    expect(io.downloads).toBe(0)
    expect(index.localIndexRowCount.value).toBe(5)
    expect(index.isLocalIndexReady.value).toBe(true)
  })

  it.each<[string, () => Promise<Uint8Array>]>([
    ['a mail table without size', () => buildMailDb(ROWS, ATTACHMENTS, 'no-size')],
    ['attachments without content', () => buildMailDb(ROWS, ATTACHMENTS, 'no-attachment-content')],
    ['no attachments table', () => buildMailDb(ROWS, ATTACHMENTS, 'no-attachments')],
    [
      'a row without mailbox',
      () => buildMailDb([...ROWS, { mailbox: null, uid: 9, date: 1 }], ATTACHMENTS),
    ],
    [
      'compact flags',
      () => buildMailDb([{ mailbox: 'INBOX', uid: 1, date: 1, flags: 'S_F_________________' }], []),
    ],
  ])('replaces a stored copy with %s by a download', async (_name, older) => {
    io.stored.set('mail.db:alice', await older())
    io.download = await buildMailDb(ROWS, ATTACHMENTS)
    expect(await index.initLocalIndex()).toBe(true)
    expect(io.downloads).toBe(1)
    expect(index.localIndexRowCount.value).toBe(5)
    expect(io.writes).toEqual(['mail.db:alice'])
  })

  it('a failed download leaves the index unavailable with "Failed to load index"', async () => {
    expect(await index.initLocalIndex()).toBe(false)
    expect(index.localIndexError.value).toBe('Failed to load index')
    expect(index.isLocalIndexReady.value).toBe(false)
    expect(queries.searchLocalSqlite('budget')).toEqual([])
    expect(queries.getLocalIndexUnreadCount('INBOX')).toBe(0)
  })
})

describe('queries', () => {
  beforeEach(async () => {
    await storeCopy()
    await index.initLocalIndex()
  })

  it('text search by field, newest first, mailbox filter and limit', () => {
    expect(uids(queries.searchLocalSqlite('budget'))).toEqual(['Archive:4', 'INBOX:3', 'INBOX:1'])
    expect(uids(queries.searchLocalSqlite('budget', { field: 'Subject' }))).toEqual(['Archive:4'])
    expect(uids(queries.searchLocalSqlite('bob', { field: 'From' }))).toEqual(['INBOX:1'])
    expect(uids(queries.searchLocalSqlite('budget', { mailboxes: ['INBOX'] }))).toEqual([
      'INBOX:3',
      'INBOX:1',
    ])
    expect(
      uids(queries.searchLocalSqlite('budget', { mailboxes: ['INBOX', '$AllMail'] })),
    ).toHaveLength(3)
    expect(uids(queries.searchLocalSqlite('budget', { limit: 1 }))).toEqual(['Archive:4'])
  })

  it.each(['and', 'AND ( ) : "', 'or * near not', '   '])(
    'the text %j searches nothing',
    (text) => {
      expect(queries.searchLocalSqlite(text)).toEqual([])
    },
  )

  it('a text with markup characters is a search, not an error', () => {
    expect(queries.searchLocalSqlite('a<b & c')).toEqual([])
    expect(uids(queries.searchLocalSqlite('budget & meeting'))).toEqual(['INBOX:1'])
  })

  it('results carry the flags and date rules', () => {
    const [row] = queries.searchLocalSqlite('quarterly')
    expect(row).toMatchObject({
      uid: '1',
      mailbox: 'INBOX',
      from: 'Bob <bob@example.test>',
      subject: 'Quarterly report',
      size: 2048,
      flags: ['Seen'],
      read: true,
      flagged: false,
      hasAttachment: true,
      date: new Date(1700000000 * 1000),
    })
    const mails = queries.getLocalIndexMailboxEmails('Archive')
    expect(mails.map((m) => [m.uid, m.subject, m.date, m.labels])).toEqual([
      ['4', 'Old budget', new Date(1700000300 * 1000), ['$Label2']],
      ['5', '(No Subject)', null, []],
    ])
  })

  it('unread and flagged read positional flags', () => {
    expect(uids(queries.searchByFlagsLocalSqlite({ unread: true }))).toEqual([
      'INBOX:2',
      'Archive:5',
    ])
    expect(uids(queries.searchByFlagsLocalSqlite({ flagged: true }))).toEqual(['INBOX:2'])
    expect(uids(queries.searchByFlagsLocalSqlite({ unread: true, flagged: true }))).toEqual([
      'INBOX:2',
    ])
    expect(uids(queries.searchByFlagsLocalSqlite({ hasAttachment: true }))).toEqual(['INBOX:1'])
    expect(queries.searchByFlagsLocalSqlite({})).toEqual([])
    expect(queries.getLocalIndexUnreadCount('INBOX')).toBe(1)
    expect(queries.getLocalIndexMailboxCount('INBOX')).toBe(3)
    expect(queries.getLocalIndexMailboxStats()).toEqual([
      { mailbox: 'Archive', total: 2, unread: 1 },
      { mailbox: 'INBOX', total: 3, unread: 1 },
    ])
  })

  it('a label matches the whole flag name', () => {
    expect(uids(queries.searchByLabelLocalSqlite('$CustomLabel1'))).toEqual(['Archive:4'])
    expect(uids(queries.searchByLabelLocalSqlite('$CustomLabel12'))).toEqual(['INBOX:3'])
    expect(uids(queries.searchByLabelLocalSqlite('$CustomLabel1', ['INBOX']))).toEqual([])
  })

  it('attachment names: capital extensions, and pairs only the attachments table knows', () => {
    expect(uids(queries.searchLocalSqlite('pdf', { field: 'AttachmentName' }))).toEqual([
      'INBOX:1',
      'Archive:4',
    ])
    expect(uids(queries.searchLocalSqlite('pdf', { field: 'AttachmentName', limit: 1 }))).toEqual([
      'INBOX:1',
    ])
    expect(queries.searchLocalSqlite('docx', { field: 'AttachmentName' })).toEqual([])
  })

  it('attachment content: matches by file, in first-seen order', () => {
    expect(uids(queries.searchLocalSqlite('REVENUE', { field: 'Attachment' }))).toEqual([
      'INBOX:1',
      'Archive:4',
    ])
    expect(queries.getAttachmentContentMatches()).toEqual({
      'INBOX:1': ['Report.PDF'],
      'Archive:4': ['scan.pdf'],
    })
    expect(queries.searchLocalSqlite('100%', { field: 'Attachment' })).toEqual([])
    expect(queries.getAttachmentContentMatches()).toEqual({})
  })
})

describe('local edits', () => {
  beforeEach(async () => {
    await storeCopy()
    await index.initLocalIndex()
    io.writes.length = 0
  })

  it('twenty flag changes within 30 s make one save, and the saved copy answers alike', async () => {
    vi.useFakeTimers()
    for (let i = 0; i < 20; i += 1) {
      edits.updateFlagsInLocalIndex(
        'INBOX',
        2,
        i % 2 ? ['Seen', 'Flagged', '-Draft', 'Seen'] : 'Flagged',
      )
    }
    await vi.advanceTimersByTimeAsync(29999)
    expect(io.writes).toEqual([])
    await vi.advanceTimersByTimeAsync(1)
    expect(io.writes).toEqual(['mail.db:alice'])
    expect(queries.getLocalIndexMailboxEmails('INBOX')[1]?.flags).toEqual(['Flagged', 'Seen'])
    expect(uids(queries.searchByFlagsLocalSqlite({ unread: true }))).toEqual(['Archive:5'])
    await index.closeLocalIndex()
    expect(await index.initLocalIndex()).toBe(true)
    expect(io.downloads).toBe(0)
    expect(uids(queries.searchByFlagsLocalSqlite({ flagged: true }))).toEqual(['INBOX:2'])
  })

  it('removal drops rows and attachment rows, skips non-numbers, and is kept at sign-out', async () => {
    edits.removeFromLocalIndexBatch('Archive', ['4', 'x', 99])
    expect(index.localIndexRowCount.value).toBe(4)
    expect(uids(queries.searchLocalSqlite('pdf', { field: 'AttachmentName' }))).toEqual(['INBOX:1'])
    await index.closeLocalIndex()
    expect(io.writes).toEqual(['mail.db:alice'])
    await index.initLocalIndex()
    expect(index.localIndexRowCount.value).toBe(4)
  })

  it("the mail side's changes reach the index through its link", async () => {
    const link = await import('@/services/mail/localIndexLink')
    await link.updateFlagsInLocalIndex('INBOX', '2', ['Seen'])
    await link.removeFromLocalIndexBatch('INBOX', ['3'])
    expect(uids(queries.searchByFlagsLocalSqlite({ unread: true }))).toEqual(['Archive:5'])
    expect(queries.getLocalIndexMailboxCount('INBOX')).toBe(2)
  })

  it('deleting removes every stored index', async () => {
    await index.deleteLocalIndex()
    expect(io.stored.size).toBe(0)
    expect(index.isLocalIndexReady.value).toBe(false)
  })
})
