// The files index ("files.db"): downloaded (else the stored copy, else built from the first change
// set), kept current by the server's "filesindex" task and the hub's pushes, queried with sql.js.
import { computed, ref } from 'vue'
import type { Database, SqlJsStatic } from 'sql.js'

import { downloadFileBase64 } from '@/bridge/files'
import { logFailure, messageOf } from '@/bridge/failure'
import { currentVEXMOClient, getVEXMOClient, type ElementObject } from '@/protocol/client'
import { NOTIFY_EVENT } from '@/protocol/events'
import { ownUserState } from '@/protocol/userState'
import { escapeXmlText } from '@/protocol/xml'
import { downloadIndexFile } from '@/services/search/indexDownload'
import { indexKey, readStoredIndex, writeStoredIndex } from '@/services/search/indexStore'
import { queryTerms } from '@/services/search/queryTerms'
import { runBound } from '@/services/search/boundStatement'
import { loadSqlEngine } from '@/services/search/sqlEngine'
import { CACHE_DELTA_EVENT } from './filesSync'
import { sortItems } from './listing'
import { entryOf, INDEX_COLUMNS, insertValues, type FileEntry, type IndexRow } from './indexRows'
import { serverBaseUrl } from '@/protocol/serverBase'

export type { FileEntry }

const LOG = '[FilesIndex]'
const FILE = 'files.db'
export const SYNC_DELAY_MS = 2000
export const TASK_TIMEOUT_MS = 60000

const ready = ref(false)
const loading = ref(false)
const error = ref<string | null>(null)
const rowCount = ref(0)
const lastSync = ref<number | null>(null)
const lastChange = ref<number | null>(null)

export const isFilesIndexReady = computed(() => ready.value)
export const isFilesIndexLoading = computed(() => loading.value)
export const filesIndexError = computed(() => error.value)
export const filesIndexRowCount = computed(() => rowCount.value)
export const filesIndexLastSync = computed(() => lastSync.value)
export const filesIndexLastChange = computed(() => lastChange.value)

let engine: Promise<SqlJsStatic> | null = null
let db: Database | null = null
let syncTimer: ReturnType<typeof setTimeout> | null = null

function sqlEngine(): Promise<SqlJsStatic> {
  engine ??= loadSqlEngine().catch((err: unknown) => {
    engine = null
    throw err
  })
  return engine
}

const storageKey = () => indexKey(FILE, currentVEXMOClient()?.getUserName() ?? '')

const CREATE_TABLE = `CREATE VIRTUAL TABLE IF NOT EXISTS files USING fts4(${INDEX_COLUMNS.join(', ')})`

function hasFilesTable(target: Database): boolean {
  return (
    target.exec("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'files'").length > 0
  )
}

function select(sql: string, params: (string | number)[] = []): IndexRow[] {
  if (!db) return []
  const stmt = db.prepare(sql)
  try {
    stmt.bind(params)
    const rows: IndexRow[] = []
    while (stmt.step()) rows.push(stmt.getAsObject() as IndexRow)
    return rows
  } finally {
    stmt.free()
  }
}

function recount(): void {
  rowCount.value = Number(db?.exec('SELECT COUNT(*) FROM files')[0]?.values[0]?.[0] ?? 0)
}

// Saves run one at a time; changes made during a save are written by one save after it.
let saving: Promise<void> | null = null
let saveAgain = false

function save(): Promise<void> {
  if (saving) {
    saveAgain = true
    return saving
  }
  saving = (async () => {
    do {
      saveAgain = false
      if (!db) break
      await writeStoredIndex(storageKey(), db.export()).catch(logFailure(`${LOG} save failed:`))
    } while (saveAgain)
  })().finally(() => {
    saving = null
  })
  return saving
}

function startBackgroundSync(): void {
  void syncFilesIncremental().catch(logFailure(`${LOG} Background sync failed:`))
}

/** Loads the index: the download first, else the stored copy; false while it is not ready. */
export async function initFilesIndex(): Promise<boolean> {
  if (ready.value) return true
  if (loading.value) return false
  loading.value = true
  error.value = null
  try {
    const SQL = await sqlEngine()
    const downloaded = await downloadIndexFile(FILE, LOG)
    if (downloaded) {
      db = new SQL.Database(downloaded)
      ready.value = true
      recount()
      void save()
      startBackgroundSync()
      return true
    }
    const stored = await readStoredIndex(storageKey()).catch(
      logFailure(`${LOG} stored copy:`, null),
    )
    if (stored) {
      const candidate = new SQL.Database(stored)
      if (hasFilesTable(candidate)) {
        db = candidate
        ready.value = true
        recount()
        startBackgroundSync()
        return true
      }
      candidate.close()
    }
    scheduleSync()
    return false
  } catch (err) {
    error.value = messageOf(err, 'Failed to load index')
    return false
  } finally {
    loading.value = false
  }
}

function scheduleSync(): void {
  if (syncTimer) clearTimeout(syncTimer)
  syncTimer = setTimeout(() => {
    syncTimer = null
    startBackgroundSync()
  }, SYNC_DELAY_MS)
}

/** Asks the server for the changes since the index's state, 2 s after the last call. */
export const triggerFilesSync = (): void => scheduleSync()

export interface ChangeSet {
  added?: IndexRow[]
  deleted?: string[]
  addedFile?: string
  addedCount?: number
  deletedCount?: number
}

function knownState(): Record<string, string> {
  if (!db) return {}
  const rows = select('SELECT path, date_modified FROM files')
  if (rows.length === 0) return {}
  return {
    knownPaths: rows.map((r) => String(r.path ?? '')).join('|'),
    knownMtimes: rows.map((r) => String(r.date_modified ?? '')).join('|'),
  }
}

const jsonOf = (value: unknown): unknown => {
  if (typeof value !== 'string') return value
  try {
    return JSON.parse(value) as unknown
  } catch {
    return null
  }
}

/** Runs the server's "filesindex" task and waits for its change set. */
async function fetchChangeSet(): Promise<ChangeSet> {
  const client = getVEXMOClient()
  const request = { sessionid: client.getSessionId(), command: 'fetchFilesIndex', ...knownState() }
  let answered = false
  let taskRef: string | null = null
  let off: () => void = () => undefined
  let timer: ReturnType<typeof setTimeout> | null = null
  const early: ElementObject[] = []
  const result = new Promise<ChangeSet>((resolve, reject) => {
    const take = (element: ElementObject) => {
      if (element.eventName !== 'reportSearchResult' || typeof element.taskRef !== 'string') return
      if (taskRef !== null && element.taskRef !== taskRef) return
      const report = jsonOf(element._text ?? element.data) as {
        type?: string
        data?: unknown
        error?: string
      } | null
      if (report?.type !== 'filesIndexData') return
      if (report.error) reject(new Error(report.error))
      else resolve((jsonOf(report.data) ?? {}) as ChangeSet)
    }
    off = client.onAsync('taskEvent', (element) => {
      if (answered) take(element)
      else early.push(element)
    })
    timer = setTimeout(() => reject(new Error('fetchFilesIndex timeout')), TASK_TIMEOUT_MS)
    client
      .request('taskStart', {
        programName: 'filesindex',
        body: `<param>${escapeXmlText(JSON.stringify(request))}</param>`,
      })
      .then((answer) => {
        const ref = answer.data.find((e) => typeof e.taskRef === 'string')?.taskRef
        taskRef = typeof ref === 'string' ? ref : null
        answered = true
        for (const element of early.splice(0)) take(element)
      }, reject)
  })
  try {
    return await result
  } finally {
    off()
    if (timer) clearTimeout(timer)
  }
}

function decodeUtf8Base64(text: string): string {
  const binary = atob(text)
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0))
  return new TextDecoder('utf-8').decode(bytes)
}

/** A change set named by `addedFile`, read from the user's storage; its own `deleted` wins. */
async function withAddedFile(set: ChangeSet): Promise<ChangeSet> {
  if (!set.addedFile || set.added) return set
  try {
    const session = getVEXMOClient().getSessionId()
    const url = `${serverBaseUrl()}/Session/${session}/DOWNLOAD/private/${set.addedFile}`
    const stored = JSON.parse(decodeUtf8Base64(await downloadFileBase64(url))) as ChangeSet
    return { added: stored.added ?? [], deleted: stored.deleted ?? set.deleted ?? [] }
  } catch (err) {
    console.warn(`${LOG} Failed to download added file:`, err)
    return set
  }
}

/** Brings the index up to date with the server. */
export async function syncFilesIncremental(): Promise<void> {
  try {
    await mergeChangeSet(await withAddedFile(await fetchChangeSet()))
  } catch (err) {
    console.warn(`${LOG} requestFilesIndex failed:`, messageOf(err, ''))
  }
}

const absolute = (path: string) =>
  path.startsWith('/') || path.startsWith('~') ? path : `/${path}`

/** Applies a change set: deleted paths go, added entries replace their path's rows. */
export async function mergeChangeSet(set: ChangeSet): Promise<void> {
  const added = set.added ?? []
  const deleted = set.deleted ?? []
  if (added.length === 0 && deleted.length === 0) {
    lastSync.value = Date.now()
    return
  }
  if (!db) {
    const SQL = await sqlEngine()
    db = new SQL.Database()
  }
  db.run(CREATE_TABLE)
  const target = db
  let removed = 0
  for (const path of deleted) {
    runBound(target, 'DELETE FROM files WHERE path = ?', [path])
    removed += target.getRowsModified()
  }
  const marks = INDEX_COLUMNS.map(() => '?').join(', ')
  let inserted = 0
  for (const row of added) {
    try {
      runBound(target, 'DELETE FROM files WHERE path = ?', [String(row.path ?? '')])
      runBound(
        target,
        `INSERT INTO files (${INDEX_COLUMNS.join(', ')}) VALUES (${marks})`,
        insertValues(row),
      )
      inserted += 1
    } catch (err) {
      console.warn(`${LOG} INSERT failed for`, row.path, err)
    }
  }
  recount()
  ready.value = true
  lastSync.value = Date.now()
  lastChange.value = Date.now()
  void save()
  const paths = [...added.map((r) => String(r.path ?? '')), ...deleted].map(absolute)
  if (paths.length > 0) {
    window.dispatchEvent(
      new CustomEvent(CACHE_DELTA_EVENT, { detail: { added: inserted, removed, paths } }),
    )
  }
}

function query(sql: string, params: (string | number)[] = []): FileEntry[] {
  if (!ready.value) return []
  try {
    return select(sql, params).map(entryOf)
  } catch (err) {
    console.warn(`${LOG} query failed:`, err)
    return []
  }
}

export const getFilesInDirectory = (parent: string): FileEntry[] =>
  sortItems(query('SELECT * FROM files WHERE parent_path = ?', [parent]))

export const getFileByPath = (path: string): FileEntry | null =>
  query('SELECT * FROM files WHERE path = ? LIMIT 1', [path])[0] ?? null

const WITHOUT_LOCKS = INDEX_COLUMNS.filter((c) => c !== 'locks').join(', ')

/** Entries whose words begin with each typed term. */
export function searchFiles(text: string, limit = 200): FileEntry[] {
  const terms = queryTerms(text)
  if (terms.length === 0) return []
  const match = terms.map((t) => `${t}*`).join(' ')
  return query(`SELECT ${WITHOUT_LOCKS} FROM files WHERE files MATCH ? LIMIT ?`, [match, limit])
}

export const getAllSharedFiles = (): FileEntry[] =>
  query(`SELECT ${WITHOUT_LOCKS} FROM files WHERE acl != '[]' ORDER BY path ASC`)

export const getAllPublicLinkFiles = (): FileEntry[] =>
  query(`SELECT ${WITHOUT_LOCKS} FROM files WHERE access_key != '' ORDER BY path ASC`)

/** Removes a path's rows; a change is stored. */
export function removeFileFromIndex(path: string): void {
  if (!db) return
  runBound(db, 'DELETE FROM files WHERE path = ?', [path])
  if (db.getRowsModified() > 0) {
    recount()
    void save()
  }
}

function onNotify(event: Event): void {
  const detail = (event as CustomEvent<{ kind?: string; payload?: Record<string, unknown> }>).detail
  if (detail?.kind !== 'filesChanged') return
  const upserts = Array.isArray(detail.payload?.upserts) ? detail.payload.upserts : []
  const deletes = Array.isArray(detail.payload?.deletes) ? (detail.payload.deletes as string[]) : []
  const first: unknown = upserts[0]
  // a closed index takes no pushes: the next start brings it up to date from the server
  if (!db) return
  if (typeof first === 'object' && first !== null) {
    void mergeChangeSet({ added: upserts as IndexRow[], deleted: deletes }).catch(
      logFailure(`${LOG} push merge failed:`),
    )
  } else {
    triggerFilesSync()
  }
}

let listening = false

/** Follows the hub's file pushes (once per page). */
export function listenToPushes(): void {
  if (listening) return
  listening = true
  window.addEventListener(NOTIFY_EVENT, onNotify)
}

/** Closes the database and forgets every state. */
export function closeFilesIndex(): void {
  db?.close()
  db = null
  ready.value = false
  loading.value = false
  error.value = null
  rowCount.value = 0
  lastSync.value = null
  lastChange.value = null
  if (syncTimer) clearTimeout(syncTimer)
  syncTimer = null
}

ownUserState('filesIndex', { drop: closeFilesIndex, isEmpty: () => db === null })
