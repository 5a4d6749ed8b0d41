// @vitest-environment node
// The files index against real sql.js: where it loads from, the change sets of the server task
// (inline and as a stored file), the hub's pushes, and the queries with bound values.
import initSqlJs from 'sql.js'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

const io = vi.hoisted(() => ({
  stored: new Map<string, Uint8Array>(),
  download: null as Uint8Array | null,
  order: [] as string[],
  changeFile: '' as string,
  taskAnswers: [] as unknown[],
  started: [] as string[],
  handlers: [] as ((e: Record<string, unknown>) => void)[],
}))

vi.mock('@/services/search/sqlEngine', () => ({ loadSqlEngine: () => initSqlJs() }))
vi.mock('@/bridge/host', () => ({ host: () => ({ serverBaseUrl: () => 'https://srv.test' }) }))
vi.mock('@/bridge/files', () => ({
  downloadFileBase64: async (url: string) => {
    io.order.push(`file ${url}`)
    return Buffer.from(io.changeFile, 'utf8').toString('base64')
  },
}))
vi.mock('@/services/search/indexDownload', () => ({
  downloadIndexFile: async () => {
    io.order.push('download')
    return io.download
  },
}))
vi.mock('@/services/search/indexStore', () => ({
  indexKey: (name: string, user: string) => `${name}:${user}`,
  readStoredIndex: async (key: string) => {
    io.order.push('stored')
    return io.stored.get(key) ?? null
  },
  writeStoredIndex: async (key: string, data: Uint8Array) => {
    io.stored.set(key, data)
  },
}))
vi.mock('@/protocol/client', () => {
  const client = {
    getSessionId: () => 'S1',
    getBaseUrl: () => 'https://srv.test',
    getUserName: () => 'alice',
    onAsync(_name: string, handler: (e: Record<string, unknown>) => void) {
      io.handlers.push(handler)
      return () => io.handlers.splice(io.handlers.indexOf(handler), 1)
    },
    async request(op: string, attrs: Record<string, unknown>) {
      if (op !== 'taskStart') return { id: 'r', data: [] }
      io.started.push(String(attrs.body))
      const answer = io.taskAnswers.shift()
      queueMicrotask(() => {
        for (const h of [...io.handlers])
          h({
            _tagName: 'taskEvent',
            taskRef: 'T1',
            eventName: 'reportSearchResult',
            _text: JSON.stringify({ type: 'filesIndexData', data: JSON.stringify(answer ?? {}) }),
          })
      })
      return { id: 'r', data: [{ _tagName: 'taskStart', taskRef: 'T1' }] }
    },
  }
  return { getVEXMOClient: () => client, currentVEXMOClient: () => client }
})

vi.stubGlobal('window', new EventTarget())

const index = await import('@/services/files/filesIndex')
const { NOTIFY_EVENT } = await import('@/protocol/events')

const row = (path: string, extra: Record<string, string> = {}) => {
  const cut = path.lastIndexOf('/')
  return {
    path,
    name: path.slice(cut + 1),
    parent_path: cut < 0 ? '' : path.slice(0, cut),
    date_modified: '20261218T100000Z',
    ...extra,
  }
}

async function databaseOf(rows: Record<string, string>[]): Promise<Uint8Array> {
  const SQL = await initSqlJs()
  const db = new SQL.Database()
  const columns =
    'path, name, extension, is_directory, size, date_modified, date_created, acl, access_key, content_keywords, parent_path, locks'
  db.run(`CREATE VIRTUAL TABLE files USING fts4(${columns})`)
  for (const r of rows) {
    db.run('INSERT INTO files (path, name, parent_path, date_modified) VALUES (?, ?, ?, ?)', [
      r.path ?? '',
      r.name ?? '',
      r.parent_path ?? '',
      r.date_modified ?? '',
    ])
  }
  return db.export()
}

const deltas: unknown[] = []
const onDelta = (e: Event) => deltas.push((e as CustomEvent).detail)

beforeEach(() => {
  io.stored.clear()
  io.download = null
  io.order.length = 0
  io.taskAnswers.length = 0
  io.started.length = 0
  deltas.length = 0
  window.addEventListener('zelvo-files-cache-delta', onDelta)
})

afterEach(() => {
  index.closeFilesIndex()
  window.removeEventListener('zelvo-files-cache-delta', onDelta)
  vi.useRealTimers()
})

const names = (entries: { path: string }[]) => entries.map((e) => e.path)

describe('loading', () => {
  it('downloads first and keeps the stored copy only as the fallback', async () => {
    io.stored.set('files.db:alice', await databaseOf([row('stored.txt')]))
    io.download = await databaseOf([row('fresh.txt')])
    expect(await index.initFilesIndex()).toBe(true)
    expect(io.order[0]).toBe('download')
    expect(names(index.getFilesInDirectory(''))).toEqual(['fresh.txt'])
    index.closeFilesIndex()

    io.download = null
    io.stored.set('files.db:alice', await databaseOf([row('stored.txt')]))
    expect(await index.initFilesIndex()).toBe(true)
    expect(names(index.getFilesInDirectory(''))).toEqual(['stored.txt'])
  })

  it('without either, the first change set makes the table', async () => {
    vi.useFakeTimers()
    io.taskAnswers.push({ added: [row('Docs'), row('Docs/a.txt')], deleted: [] })
    expect(await index.initFilesIndex()).toBe(false)
    await vi.advanceTimersByTimeAsync(index.SYNC_DELAY_MS)
    await vi.waitFor(() => expect(index.isFilesIndexReady.value).toBe(true))
    expect(names(index.getFilesInDirectory('Docs'))).toEqual(['Docs/a.txt'])
    expect(JSON.parse(io.started[0]?.replace(/^<param>|<\/param>$/g, '') ?? '')).toEqual({
      sessionid: 'S1',
      command: 'fetchFilesIndex',
    })
  })
})

describe('change sets', () => {
  beforeEach(async () => {
    io.download = await databaseOf([row('a.txt'), row('gone.txt'), row('Docs/b.txt')])
    io.taskAnswers.push({})
    await index.initFilesIndex()
    await vi.waitFor(() => expect(io.started).toHaveLength(1))
  })

  it('send the known paths and times, "|"-joined and of equal length', () => {
    const sent = JSON.parse(io.started[0]?.replace(/^<param>|<\/param>$/g, '') ?? '') as Record<
      string,
      string
    >
    expect(sent.knownPaths).toBe('a.txt|gone.txt|Docs/b.txt')
    expect(sent.knownMtimes?.split('|')).toHaveLength(3)
  })

  it('named by a stored file are read from it, and its own deletions win', async () => {
    io.changeFile = JSON.stringify({ added: [row('new.txt')], deleted: ['gone.txt'] })
    io.taskAnswers.push({ addedFile: 'index/files-changes-T1.json', deleted: ['a.txt'] })
    await index.syncFilesIncremental()
    expect(io.order).toContain(
      'file https://srv.test/Session/S1/DOWNLOAD/private/index/files-changes-T1.json',
    )
    expect(names(index.getFilesInDirectory(''))).toEqual(['a.txt', 'new.txt'])
    expect(deltas.at(-1)).toEqual({ added: 1, removed: 1, paths: ['/new.txt', '/gone.txt'] })
  })

  it('replace the rows of a path and fill missing values', async () => {
    await index.mergeChangeSet({
      added: [{ path: 'a.txt', name: 'a.txt', parent_path: '', size: '7' }],
    })
    const entry = index.getFileByPath('a.txt')
    expect(entry).toMatchObject({ size: 7, isDirectory: false, acl: [], locks: '[]' })
    expect(index.filesIndexRowCount.value).toBe(3)
  })

  it('match paths with quotes exactly, as bound values', async () => {
    await index.mergeChangeSet({ added: [row("Bob's plan.txt"), row("Bob's plan.txt.bak")] })
    expect(index.getFileByPath("Bob's plan.txt")?.name).toBe("Bob's plan.txt")
    index.removeFileFromIndex("Bob's plan.txt")
    expect(index.getFileByPath("Bob's plan.txt")).toBeNull()
    expect(index.getFileByPath("Bob's plan.txt.bak")).not.toBeNull()
  })

  it('are searched by word prefixes, without the query syntax', async () => {
    await index.mergeChangeSet({
      added: [row('quarterly-report.pdf', { content_keywords: 'revenue forecast' })],
    })
    expect(names(index.searchFiles('quart'))).toEqual(['quarterly-report.pdf'])
    expect(names(index.searchFiles('"forec" AND'))).toEqual(['quarterly-report.pdf'])
    expect(index.searchFiles('AND ()')).toEqual([])
  })

  it('list shared and linked entries by path', async () => {
    await index.mergeChangeSet({
      added: [
        row('z.txt', { acl: '[{"user":"bob","rights":"lr"}]' }),
        row('b.txt', { access_key: 'k1' }),
      ],
    })
    expect(names(index.getAllSharedFiles())).toEqual(['z.txt'])
    expect(index.getAllPublicLinkFiles()).toMatchObject([{ path: 'b.txt', accessKey: 'k1' }])
  })
})

describe('pushes', () => {
  beforeEach(async () => {
    io.download = await databaseOf([row('a.txt')])
    io.taskAnswers.push({})
    index.listenToPushes()
    await index.initFilesIndex()
    await vi.waitFor(() => expect(io.started).toHaveLength(1))
  })

  const push = (payload: unknown) =>
    window.dispatchEvent(
      new CustomEvent(NOTIFY_EVENT, { detail: { kind: 'filesChanged', payload } }),
    )

  it('with rows merge at once', async () => {
    push({ upserts: [row('pushed.txt')], deletes: ['a.txt'] })
    await vi.waitFor(() => expect(names(index.getFilesInDirectory(''))).toEqual(['pushed.txt']))
  })

  it('with bare paths ask the server two seconds later', async () => {
    vi.useFakeTimers()
    io.taskAnswers.push({ added: [row('late.txt')] })
    push({ upserts: ['late.txt'] })
    push({ upserts: ['late.txt'] })
    await vi.advanceTimersByTimeAsync(index.SYNC_DELAY_MS - 1)
    expect(io.started).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(1)
    await vi.waitFor(() => expect(io.started).toHaveLength(2))
    await vi.waitFor(() => expect(index.getFileByPath('late.txt')).not.toBeNull())
  })
})
