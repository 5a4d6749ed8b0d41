// The search panel's logic: valid inputs, targets and fields, mailboxes, and how each target runs.
import { nextTick } from 'vue'
import { beforeEach, describe, expect, it, vi } from 'vitest'

import type { EmailIndex } from '@/engine/facade'

const calls = vi.hoisted(() => ({ log: [] as [string, ...unknown[]][], localReady: false }))

vi.mock('@/services/search/serverSearch', () => {
  const record =
    (name: string) =>
    (...args: unknown[]) => {
      calls.log.push([name, ...args])
      return Promise.resolve()
    }
  return {
    startSearch: record('startSearch'),
    searchText: record('searchText'),
    searchByLabel: record('searchByLabel'),
    searchByFlags: record('searchByFlags'),
    closeSearch: record('closeSearch'),
    setLocalIndexResults: (...args: unknown[]) => calls.log.push(['setLocalIndexResults', ...args]),
  }
})
vi.mock('@/services/search/mailIndex', () => ({
  isLocalIndexReady: {
    get value() {
      return calls.localReady
    },
  },
}))
vi.mock('@/services/search/mailIndexQueries', () => ({
  searchLocalSqlite: (...args: unknown[]) => (calls.log.push(['searchLocalSqlite', ...args]), []),
  searchByLabelLocalSqlite: () => [],
  searchByFlagsLocalSqlite: () => [],
  getAttachmentContentMatches: () => ({}),
}))

const panel = await import('@/services/search/searchPanel')
const { serverDateFilter, dayRange } = await import('@/services/search/searchDates')

function context(over: Partial<import('@/services/search/searchPanel').SearchPanelContext> = {}) {
  const synced = new Set<string>()
  return {
    synced,
    isImapMode: () => false,
    currentFolder: () => 'INBOX',
    allMailboxes: () => ['INBOX', 'Sent Items', '$shared$', 'Projects', 'Projects/2026', 'Trash'],
    isCacheReady: () => false,
    isFolderSyncedThisSession: (f: string) => synced.has(f),
    syncFolderForSearch: async (f: string) => (synced.add(f), true),
    searchCache: () => [],
    searchImap: async () => [],
    ...over,
  }
}

beforeEach(() => {
  calls.log.length = 0
  calls.localReady = false
})

describe('inputs', () => {
  const base = panel.emptyInputs()
  it.each<[string, Partial<typeof base>, boolean]>([
    ['one character', { text: 'a' }, false],
    ['two characters', { text: 'ab' }, true],
    ['no label', { mode: 'labels' }, false],
    ['a label', { mode: 'labels', label: '$Label1' }, true],
    ['no flag', { mode: 'flags' }, false],
    ['unread', { mode: 'flags', unread: true }, true],
    ['one date', { mode: 'date', dateFrom: '2026-01-01' }, false],
    ['both dates', { mode: 'date', dateFrom: '2026-01-01', dateTo: '2026-01-31' }, true],
    ['attachment, nothing', { mode: 'attachment', attachmentName: 'x' }, false],
    ['attachment group', { mode: 'attachment', attachmentGroups: ['pdf'] }, true],
    ['attachment sender', { mode: 'attachment', attachmentSender: 'bo' }, true],
  ])('%s', (_name, inputs, valid) => {
    expect(panel.isValidInput({ ...base, ...inputs })).toBe(valid)
  })

  it('mailboxes: the shown folder, all without "$" paths, INBOX when none', () => {
    const ctx = context()
    expect(panel.chosenMailboxes(base, ctx)).toEqual(['INBOX'])
    expect(panel.chosenMailboxes({ ...base, allFolders: true }, ctx)).toEqual([
      'INBOX',
      'Sent Items',
      'Projects',
      'Projects/2026',
      'Trash',
    ])
    expect(panel.chosenMailboxes(base, context({ currentFolder: () => '$shared$' }))).toEqual([
      'INBOX',
    ])
  })

  it('the server date filter is local time, two digits each', () => {
    const range = dayRange('2026-03-05', '2026-03-07')!
    expect(serverDateFilter(range)).toBe('#T05-03-2026_00:00:00~#T07-03-2026_23:59:59')
  })
})

describe('targets', () => {
  it('IMAP alone in IMAP mode; else cache, local index, server; fields per target', async () => {
    expect(panel.availableTargets(context({ isImapMode: () => true }))).toEqual(['imap'])
    calls.localReady = true
    const s = panel.createSearchPanel(context({ isCacheReady: () => true }))
    expect(s.targets.value).toEqual(['cache', 'local', 'server'])
    expect(s.fields.value).not.toContain('Body')
    s.setTarget('server')
    s.inputs.field = 'Body'
    s.setTarget('cache')
    await nextTick()
    expect(s.inputs.field).toBe('')
    expect(panel.fieldsFor('imap')).toEqual(['', 'Subject', 'From', 'To', 'Body'])
  })

  it('a one-character text does not search; Enter submits a valid one', async () => {
    const s = panel.createSearchPanel(context())
    s.inputs.text = 'a'
    await s.onEnter()
    expect(calls.log).toEqual([])
    s.inputs.text = 'ab'
    s.inputs.field = 'Subject'
    await s.onEnter()
    expect(calls.log).toEqual([['searchText', 'ab', 'Subject', ['INBOX']]])
  })

  it('a date search on the local index goes to the server', async () => {
    calls.localReady = true
    const s = panel.createSearchPanel(context())
    expect(s.target.value).toBe('local')
    Object.assign(s.inputs, { mode: 'date', dateFrom: '2026-03-05', dateTo: '2026-03-07' })
    await s.submit()
    expect(calls.log).toEqual([
      [
        'startSearch',
        {
          filter: '#T05-03-2026_00:00:00~#T07-03-2026_23:59:59',
          filterField: 'Date',
          mailboxes: ['INBOX'],
        },
      ],
    ])
  })

  it('the local index gets no mailboxes for all folders', async () => {
    calls.localReady = true
    const s = panel.createSearchPanel(context())
    Object.assign(s.inputs, { text: 'budget', allFolders: true })
    await s.submit()
    expect(calls.log[0]).toEqual([
      'searchLocalSqlite',
      'budget',
      { field: '', mailboxes: undefined },
    ])
    expect(calls.log[1]?.[0]).toBe('setLocalIndexResults')
  })

  it('the cache target syncs unsynced folders three at a time, then keeps chosen mailboxes', async () => {
    const running: string[] = []
    let most = 0
    const progress: string[] = []
    const found = (folder: string, uid: string) =>
      ({ folder, uid, date: 1 }) as unknown as EmailIndex
    const ctx = context({
      isCacheReady: () => true,
      syncFolderForSearch: async (folder: string) => {
        running.push(folder)
        most = Math.max(most, running.length)
        progress.push(s.progress.value)
        await new Promise((r) => setTimeout(r, 1))
        running.splice(running.indexOf(folder), 1)
        return true
      },
      searchCache: (options) => {
        calls.log.push(['searchCache', options])
        return [found('INBOX', '1'), found('Junk', '2'), found('Trash', '3')]
      },
    })
    ctx.synced.add('Sent Items')
    const s = panel.createSearchPanel(ctx)
    Object.assign(s.inputs, { text: 'budget', allFolders: true })
    await s.submit()
    expect(most).toBe(3)
    expect(progress).toEqual([
      'Syncing: INBOX, Projects, Projects/2026 (0 / 4)',
      'Syncing: INBOX, Projects, Projects/2026 (0 / 4)',
      'Syncing: INBOX, Projects, Projects/2026 (0 / 4)',
      'Syncing: Trash (3 / 4)',
    ])
    expect(calls.log[0]).toEqual([
      'searchCache',
      { query: 'budget', filters: {}, sortField: 'date', sortOrder: 'desc' },
    ])
    const [, shown] = calls.log[1] as [string, { mailbox: string }[]]
    expect(shown.map((r) => r.mailbox)).toEqual(['INBOX', 'Trash'])
  })
})
