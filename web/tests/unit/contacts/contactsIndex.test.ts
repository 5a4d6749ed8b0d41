// @vitest-environment node
import initSqlJs, { type Database } from 'sql.js'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import {
  applyIndexChanges,
  COLUMNS,
  countRows,
  createContactsTable,
  insertRow,
  isUsableIndex,
  matchQuery,
  searchRows,
  type RowValues,
} from '@/services/contacts/index/table'
import { changesOfEvent, indexRequestForms } from '@/services/contacts/index/fetchIndex'
import { rowOfAnswer } from '@/services/contacts/index/readRow'

const SQL = await initSqlJs()

function indexWith(rows: [string, RowValues][], version = 2): Database {
  const db = new SQL.Database()
  createContactsTable(db)
  db.run(`PRAGMA user_version = ${version}`)
  for (const [mailbox, values] of rows) insertRow(db, mailbox, values)
  return db
}

const ROWS: [string, RowValues][] = [
  [
    'Contacts',
    { uid: '1', fullName: 'Ann Marsh', emails: 'ann@x.test', organization: 'Marsh & Co' },
  ],
  ['Clients', { uid: '2', fullName: 'Bo Lee', organization: 'Marsh Works', title: 'Marshal' }],
  ['Clients', { uid: '3', fullName: 'Cy Marsh', emails: 'cy@marsh.test', hasCertificate: true }],
  ['Contacts', { uid: '4', fullName: 'Di Other', type: 'group', members: 'Ann <ann@x.test>' }],
]

describe('the contacts index table', () => {
  it('has the twenty columns and version 2', () => {
    const db = indexWith([])
    expect(db.exec('SELECT * FROM contacts')[0]?.columns ?? COLUMNS).toEqual([...COLUMNS])
    expect(COLUMNS).toHaveLength(20)
    expect(isUsableIndex(db)).toBe(true)
  })

  it.each([
    ['version 1', false, () => indexWith(ROWS, 1)],
    ['no table', false, () => new SQL.Database()],
    ['version 3', true, () => indexWith([], 3)],
  ])('a stored copy of %s is usable: %s', (_, usable, make) => {
    expect(isUsableIndex(make())).toBe(usable)
  })

  it.each([
    ['marsh', 'org', 'organization:marsh', ['1', '2']],
    ['marsh', 'Organization', 'organization:marsh', ['1', '2']],
    ['marsh', 'name', 'fullName:marsh', ['1', '3']],
    ['cy', 'email', 'emails:cy', ['3']],
    ['marsh', undefined, 'marsh', ['1', '2', '3']],
    ['"and" OR (', undefined, null, []],
  ])('%j in field %s queries %s', (text, field, query, uids) => {
    expect(matchQuery(text, field)).toBe(query)
    const rows = searchRows(indexWith(ROWS), text, { field })
    expect(rows.map((r) => String(r.uid)).sort()).toEqual(uids)
  })

  it('applies the limit before the mailbox filter', () => {
    const db = indexWith(ROWS)
    const limited = searchRows(db, 'marsh', { limit: 2, mailboxes: ['Clients'] })
    expect(limited.length).toBeLessThan(2)
    expect(searchRows(db, 'marsh', { mailboxes: ['Clients'] }).map((r) => r.uid)).toEqual([2, 3])
  })

  it('reads rows as records', () => {
    const [row] = searchRows(indexWith(ROWS), 'cy', { field: 'email' })
    expect(row).toMatchObject({
      mailbox: 'Clients',
      uid: 3,
      date: 0,
      type: 'person',
      hasCertificate: true,
      title: '',
    })
    const [group] = searchRows(indexWith(ROWS), 'other')
    expect(group).toMatchObject({
      type: 'group',
      hasCertificate: false,
      members: 'Ann <ann@x.test>',
    })
  })

  it.each([
    [
      'an update replaces its row',
      { added: { Clients: [{ uid: '2', fullName: 'Bo Lee-Marsh' }] } },
      4,
      1,
    ],
    ['a new item is added', { added: { Clients: [{ uid: '9', fullName: 'New' }] } }, 5, 1],
    ['a deleted uid goes', { deleted: { Contacts: ['4', 'x'] } }, 3, 1],
    ['an empty answer changes nothing', { added: {}, deleted: {} }, 4, 0],
  ])('%s', (_, changes, rows, changed) => {
    const db = indexWith(ROWS)
    expect(applyIndexChanges(db, changes, '[test]')).toBe(changed)
    expect(countRows(db)).toBe(rows)
  })

  it('builds the request forms per mailbox', () => {
    expect(
      indexRequestForms(
        new Map([
          ['Contacts', [3, 9, 4]],
          ['A/B', [1]],
        ]),
      ),
    ).toEqual({
      sinceUID: 'Contacts:9|A/B:1',
      knownUIDs: 'Contacts:3,9,4|A/B:1',
    })
  })

  it.each([
    [
      'text',
      {
        taskRef: 't',
        eventName: 'reportSearchResult',
        _text: '{"type":"contactsIndexData","data":{"added":{}}}',
      },
      { added: {} },
    ],
    [
      'data as text',
      {
        taskRef: 't',
        eventName: 'reportSearchResult',
        data: '{"type":"contactsIndexData","data":"{}"}',
      },
      {},
    ],
    [
      'another search',
      { taskRef: 't', eventName: 'reportSearchResult', _text: '{"type":"messages"}' },
      null,
    ],
    [
      'no task',
      { eventName: 'reportSearchResult', _text: '{"type":"contactsIndexData","data":{}}' },
      null,
    ],
  ])('a task event with %s', (_, e, changes) => {
    expect(changesOfEvent({ _tagName: 'taskEvent', ...e })).toEqual(changes)
  })

  it('reads a contact into a row', () => {
    const answer = [
      {
        _tagName: 'MIME',
        _children: [
          {
            _tagName: 'vCardGroup',
            _children: [
              { _tagName: 'FN', _children: [{ _tagName: 'VALUE', _text: 'Pals' }] },
              {
                _tagName: 'MEMBER',
                CN: 'Ann',
                _children: [{ _tagName: 'VALUE', _text: 'ann@x.test' }],
              },
            ],
          },
        ],
      },
    ]
    expect(rowOfAnswer('5', 'Subject', 'GROUP', answer)).toMatchObject({
      uid: '5',
      type: 'group',
      fullName: 'Pals',
      members: 'Ann <ann@x.test>',
      hasCertificate: false,
    })
    expect(rowOfAnswer('6', 'Only Subject', 'x@y.test', [])).toMatchObject({
      type: 'person',
      fullName: 'Only Subject',
    })
  })
})

// The module over a stand-in storage, download and server.
const stored = new Map<string, Uint8Array>()
const download = vi.fn<() => Promise<Uint8Array | null>>()
const taskAnswers: unknown[] = []
const handlers = new Map<string, ((e: unknown) => void)[]>()
vi.mock('@/services/search/sqlEngine', () => ({ loadSqlEngine: () => initSqlJs() }))
vi.mock('@/services/search/indexStore', () => ({
  indexKey: (name: string, user: string) => `${name}:${user}`,
  readStoredIndex: async (key: string) => stored.get(key) ?? null,
  writeStoredIndex: async (key: string, data: Uint8Array) => void stored.set(key, data),
}))
vi.mock('@/services/search/indexDownload', () => ({ downloadIndexFile: () => download() }))
vi.mock('@/services/contacts/index/tracking', () => ({
  startTracking: async () => {},
  stopTracking: () => {},
}))
vi.mock('@/protocol/client', () => {
  const client = {
    getUserName: () => 'alice',
    getSessionId: () => 's1',
    onAsync: (name: string, h: (e: unknown) => void) => {
      handlers.set(name, [...(handlers.get(name) ?? []), h])
      return () =>
        handlers.set(
          name,
          (handlers.get(name) ?? []).filter((x) => x !== h),
        )
    },
    request: async (op: string) => {
      if (op === 'taskStart') {
        const answer = taskAnswers.shift()
        if (answer !== undefined)
          queueMicrotask(() =>
            handlers.get('taskEvent')?.forEach((h) =>
              h({
                _tagName: 'taskEvent',
                taskRef: 'r1',
                eventName: 'reportSearchResult',
                _text: JSON.stringify({ type: 'contactsIndexData', data: answer }),
              }),
            ),
          )
      }
      return { id: '1', data: [] }
    },
  }
  return { currentVEXMOClient: () => client, getVEXMOClient: () => client }
})

describe('loading and syncing the index', () => {
  const mod = () => import('@/services/contacts/index/contactsIndex')
  beforeEach(() => {
    stored.clear()
    download.mockReset()
    taskAnswers.length = 0
  })
  afterEach(async () => (await mod()).closeContactsIndex())

  it('downloads the index again when the stored copy has version 1', async () => {
    stored.set('contacts.db:alice', indexWith(ROWS, 1).export())
    download.mockResolvedValue(indexWith(ROWS.slice(0, 2)).export())
    const m = await mod()
    expect(await m.initContactsIndex()).toBe(true)
    expect(download).toHaveBeenCalledTimes(1)
    expect(m.contactsIndexRowCount.value).toBe(2)
    expect(isUsableIndex(new SQL.Database(stored.get('contacts.db:alice')))).toBe(true)
  })

  it('an empty server answer only sets the last-sync time; an update keeps the row count', async () => {
    const copy = indexWith(ROWS).export()
    stored.set('contacts.db:alice', copy)
    const m = await mod()
    taskAnswers.push({ added: {}, deleted: {} })
    await m.initContactsIndex()
    await vi.waitFor(() => expect(m.contactsIndexLastSync.value).not.toBeNull())
    expect(stored.get('contacts.db:alice')).toBe(copy)
    expect(download).not.toHaveBeenCalled()

    taskAnswers.push({ added: { Clients: [{ uid: '2', fullName: 'Bo Changed' }] } })
    await m.syncContactsIndexIncremental()
    expect(m.contactsIndexRowCount.value).toBe(4)
    expect(m.searchContactsIndex('changed').map((r) => r.uid)).toEqual([2])
    expect(stored.get('contacts.db:alice')).not.toBe(copy)
  })
})
