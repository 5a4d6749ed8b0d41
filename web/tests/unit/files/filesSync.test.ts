// The file sync cache's rules on a storage in memory: placeholders never replace the server's
// data, hub messages are mapped, stored and pruned, and the events the view follows are sent.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

import {
  applyHubMessage,
  CACHE_DELTA_EVENT,
  getKnownPaths,
  getRow,
  getRowsInFolder,
  markPending,
  putRows,
  RESCAN_EVENT,
  rowFromServer,
  SYNC_DONE_EVENT,
  useRowStore,
  type SyncRow,
} from '@/services/files/filesSync'
import type { RowStore } from '@/services/files/syncStore'

function memoryStore(): RowStore {
  const rows = new Map<string, SyncRow>()
  return {
    get: async (path) => rows.get(path),
    all: async () => [...rows.values()],
    put: async (list) => list.forEach((r) => rows.set(r.path, { ...r })),
    delete: async (paths) => paths.forEach((p) => rows.delete(p)),
    clear: async () => rows.clear(),
  }
}

const events: { type: string; detail: unknown }[] = []
const record = (e: Event) => events.push({ type: e.type, detail: (e as CustomEvent).detail })

beforeEach(() => {
  useRowStore(memoryStore())
  events.length = 0
  for (const t of [CACHE_DELTA_EVENT, RESCAN_EVENT, SYNC_DONE_EVENT])
    window.addEventListener(t, record)
})

afterEach(() => {
  for (const t of [CACHE_DELTA_EVENT, RESCAN_EVENT, SYNC_DONE_EVENT])
    window.removeEventListener(t, record)
})

const serverRow = (path: string, extra: Record<string, unknown> = {}) => ({
  path,
  name: path.split('/').pop(),
  is_directory: 0,
  size: 10,
  date_modified: '20261218T100000Z',
  acl: '[]',
  locks: '[]',
  access_key: '',
  content_keywords: '',
  ...extra,
})

describe('placeholders', () => {
  it('never replace a row that holds the server data, but do fill new and pending paths', async () => {
    await putRows([rowFromServer(serverRow('/a.txt', { size: 99, access_key: 'k' }))])
    await markPending([
      { path: '/a.txt', name: 'a.txt' },
      { path: '/b.txt', name: 'b.txt' },
    ])
    expect(await getRow('/a.txt')).toMatchObject({
      size: 99,
      hasPublicLink: true,
      pending_enrichment: false,
    })
    expect(await getRow('/b.txt')).toMatchObject({
      size: 0,
      modified: null,
      additionalState: 0,
      body_keywords: '',
      pending_enrichment: true,
    })
    await markPending([{ path: '/b.txt', name: 'b.txt', size: 5 }])
    expect((await getRow('/b.txt'))?.size).toBe(5)
    expect(await getKnownPaths()).toEqual(['/a.txt'])
  })
})

describe('rows of the hub', () => {
  it.each([
    ['a relative path', serverRow('Docs/a.txt'), { path: '/Docs/a.txt', type: 'file' }],
    [
      'a folder flagged true',
      serverRow('~bob/T', { is_directory: true }),
      { path: '~bob/T', type: 'directory' },
    ],
    [
      'rights and a link',
      serverRow('/s', { acl: '[{"user":"bob","rights":"lr"}]', access_key: 'k' }),
      { hasACL: true, hasPublicLink: true, additionalState: 3 },
    ],
    [
      'a lock',
      serverRow('/l', { locks: '[{"owner":"bob","token":"t","expires":"20261218T110000Z"}]' }),
      { isLocked: true, lockedBy: 'bob', lockToken: 't', lockTimeTill: '20261218T110000Z' },
    ],
    [
      'unreadable lists',
      serverRow('/x', { acl: '{oops', locks: 'nope' }),
      { hasACL: false, isLocked: false },
    ],
  ])('map %s', (_case, row, expected) => {
    expect(rowFromServer(row)).toMatchObject(expected)
  })
})

describe('hub messages', () => {
  it('store upserts, drop deletes, and announce the deletion', async () => {
    await applyHubMessage('filesAdded', {
      rows: [serverRow('Docs/a.txt'), serverRow('Docs/b.txt')],
    })
    await applyHubMessage('filesChanged', { upserts: [], deletes: ['Docs/b.txt'] })
    expect((await getRowsInFolder('/Docs')).map((r) => r.path)).toEqual(['/Docs/a.txt'])
    expect(events).toContainEqual({
      type: CACHE_DELTA_EVENT,
      detail: { added: 0, removed: 1, paths: ['/Docs/b.txt'] },
    })
  })

  it('a rescan flag without rows still asks for a rescan', async () => {
    await applyHubMessage('filesChanged', { rescan: true })
    expect(events.map((e) => e.type)).toEqual([RESCAN_EVENT])
  })

  it('completion prunes stale paths and reports the figures', async () => {
    await putRows([rowFromServer(serverRow('/old.txt')), rowFromServer(serverRow('/kept.txt'))])
    await applyHubMessage('filesSyncComplete', { pathsSent: 2, staleClientPaths: ['/old.txt'] })
    expect(await getKnownPaths()).toEqual(['/kept.txt'])
    expect(events.at(-1)).toEqual({
      type: SYNC_DONE_EVENT,
      detail: { pathsSent: 2, staleClientPaths: ['/old.txt'] },
    })
  })

  it('only direct children are rows of a folder', async () => {
    await putRows(['/D/a', '/D/E/b', '/Dx/c', '/D'].map((p) => rowFromServer(serverRow(p))))
    expect((await getRowsInFolder('/D')).map((r) => r.path)).toEqual(['/D/a'])
    expect((await getRowsInFolder('/')).map((r) => r.path)).toEqual(['/D'])
  })
})

describe('sync requests', () => {
  it('are sent only after the start, with the known paths', async () => {
    const sync = await import('@/services/files/filesSync')
    await sync.requestSyncForFolder('/')
    const sender = vi.fn(async () => ({ ok: true }))
    await putRows([rowFromServer(serverRow('/a.txt'))])
    await markPending([{ path: '/b.txt' }])
    sync.initFilesSync({ notifyHttp: sender, account: 'alice', sessionId: 'S1' })
    await sync.requestSyncForFolder('/Docs')
    expect(sender).toHaveBeenCalledWith('files/sync-request', {
      account: 'alice',
      sessionId: 'S1',
      folderPath: '/Docs',
      knownPaths: ['/a.txt'],
    })
  })
})
