// The server-built mail index ("mail.db"): loaded from its stored copy or downloaded once, kept in
// IndexedDB and queried with sql.js. Queries and edits live beside this file.
import { messageOf } from '@/bridge/failure'
import { computed, ref } from 'vue'
import type { Database, SqlJsStatic, SqlValue } from 'sql.js'

import { ownUserState } from '@/protocol/userState'
import { registerLocalIndex } from '@/services/mail/localIndexLink'
import { currentVEXMOClient } from '@/protocol/client'
import { downloadIndexFile } from './indexDownload'
import { deleteIndexDatabase, indexKey, readStoredIndex, writeStoredIndex } from './indexStore'
import { removeFromLocalIndexBatch, updateFlagsInLocalIndex } from './mailIndexEdits'
import { hasFlag } from './mailIndexRows'
import { loadSqlEngine } from './sqlEngine'

export const LOG = '[SQLiteIndex]'
const FILE = 'mail.db'
export const SAVE_DELAY_MS = 30000

const ready = ref(false)
const loading = ref(false)
const error = ref<string | null>(null)
const rowCount = ref(0)

export const isLocalIndexReady = computed(() => ready.value)
export const isLocalIndexLoading = computed(() => loading.value)
export const localIndexError = computed(() => error.value)
export const localIndexRowCount = computed(() => rowCount.value)

let engine: Promise<SqlJsStatic> | null = null
let db: Database | null = null
let dbKey = ''
let saveTimer: ReturnType<typeof setTimeout> | null = null

function sqlEngine(): Promise<SqlJsStatic> {
  engine ??= loadSqlEngine().catch((err: unknown) => {
    engine = null
    throw err
  })
  return engine
}

/** Opens a database file with the functions the queries use (`has_flag(flags, name)` applies
 * the flags rule, so positional flags and whole names compare alike). */
function openDatabase(SQL: SqlJsStatic, bytes: Uint8Array): Database {
  const opened = new SQL.Database(bytes)
  registerFunctions(opened)
  return opened
}

function registerFunctions(target: Database): void {
  target.create_function('has_flag', (flags: SqlValue, name: SqlValue) =>
    hasFlag(flags, String(name)) ? 1 : 0,
  )
}

function firstValue(target: Database, sql: string): SqlValue | undefined {
  return target.exec(sql)[0]?.values[0]?.[0]
}

function tableSql(target: Database, table: string): string | null {
  const stmt = target.prepare("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?")
  try {
    stmt.bind([table])
    return stmt.step() ? String(stmt.get()[0] ?? '') : null
  } finally {
    stmt.free()
  }
}

// A check that cannot be made counts as passed.
function passes(check: () => boolean): boolean {
  try {
    return check()
  } catch {
    return true
  }
}

/** Whether a stored copy has the layout the page reads; an older one is replaced. */
export function hasCurrentLayout(target: Database): boolean {
  return (
    passes(
      () => firstValue(target, 'SELECT 1 FROM mail WHERE mailbox IS NULL LIMIT 1') === undefined,
    ) &&
    passes(() => {
      const flags = firstValue(
        target,
        "SELECT flags FROM mail WHERE flags IS NOT NULL AND flags != '' LIMIT 1",
      )
      const text = flags === undefined || flags === null ? '' : String(flags)
      return !(text.length >= 20 && !text.includes(' ') && text.includes('_'))
    }) &&
    passes(() => (tableSql(target, 'mail') ?? '').includes('size')) &&
    passes(() => (tableSql(target, 'attachments') ?? '').toLowerCase().includes('content'))
  )
}

function countRows(): void {
  rowCount.value = Number(db ? (firstValue(db, 'SELECT COUNT(*) FROM mail') ?? 0) : 0)
}

function becomeReady(opened: Database, key: string): void {
  db = opened
  dbKey = key
  ready.value = true
  countRows()
}

/** Loads the stored copy, or downloads the index when there is none of the current layout;
 * true when the index is ready. */
export async function initLocalIndex(): Promise<boolean> {
  if (ready.value) return true
  if (loading.value) return false
  loading.value = true
  error.value = null
  try {
    const SQL = await sqlEngine()
    const key = indexKey(FILE, currentVEXMOClient()?.getUserName() ?? '')
    const stored = await readStoredIndex(key)
    if (stored) {
      const copy = openDatabase(SQL, stored)
      if (hasCurrentLayout(copy)) {
        becomeReady(copy, key)
        return true
      }
      console.info(`${LOG} stored ${FILE} has an older layout; downloading it again`)
      copy.close()
    }
    const bytes = await downloadIndexFile(FILE, LOG)
    if (!bytes) {
      error.value = 'Failed to load index'
      return false
    }
    becomeReady(openDatabase(SQL, bytes), key)
    await writeStoredIndex(key, bytes).catch((err: unknown) =>
      console.warn(`${LOG} storing ${FILE} failed:`, err),
    )
    return true
  } catch (err) {
    error.value = messageOf(err)
    return false
  } finally {
    loading.value = false
  }
}

/** Runs `work` on the loaded index; the fallback while none is loaded or when the query fails
 * (logged). */
export function withIndex<T>(fallback: T, work: (target: Database) => T): T {
  if (!db || !ready.value) return fallback
  try {
    return work(db)
  } catch (err) {
    console.error(`${LOG} query failed:`, err)
    return fallback
  }
}

/** The rows of one statement as objects. */
export function selectRows(
  target: Database,
  sql: string,
  params: SqlValue[] = [],
): Record<string, SqlValue>[] {
  const stmt = target.prepare(sql)
  try {
    stmt.bind(params)
    const names = stmt.getColumnNames()
    const rows: Record<string, SqlValue>[] = []
    while (stmt.step()) {
      const values = stmt.get()
      const row: Record<string, SqlValue> = {}
      for (let i = 0; i < names.length; i += 1) row[names[i]!] = values[i] ?? null
      rows.push(row)
    }
    return rows
  } finally {
    stmt.free()
  }
}

async function saveNow(): Promise<void> {
  if (!db) return
  const bytes = db.export()
  // Exporting reopens the database, which drops the registered functions.
  registerFunctions(db)
  await writeStoredIndex(dbKey, bytes)
}

/** A change to the index: one save follows 30 s after the first change, for every change made
 * meanwhile. */
export function indexChanged(): void {
  countRows()
  if (saveTimer) return
  saveTimer = setTimeout(() => {
    saveTimer = null
    saveNow().catch((err: unknown) => console.error(`${LOG} throttled persist failed:`, err))
  }, SAVE_DELAY_MS)
}

/** Closes the index (sign-out); a pending save is written first, the stored copy stays. */
export async function closeLocalIndex(): Promise<void> {
  if (saveTimer) {
    clearTimeout(saveTimer)
    saveTimer = null
    await saveNow().catch((err: unknown) => console.error(`${LOG} throttled persist failed:`, err))
  }
  db?.close()
  db = null
  dbKey = ''
  ready.value = false
  error.value = null
  rowCount.value = 0
}

/** Closes the index and removes the stored indexes of every user. */
export async function deleteLocalIndex(): Promise<void> {
  if (saveTimer) clearTimeout(saveTimer)
  saveTimer = null
  db?.close()
  db = null
  ready.value = false
  rowCount.value = 0
  await deleteIndexDatabase()
}

ownUserState('sqliteIndex', {
  drop: closeLocalIndex,
  isEmpty: () => db === null && dbKey === '' && saveTimer === null && !ready.value,
})
// The mail side's changes reach the index once it is in use.
registerLocalIndex({ removeFromLocalIndexBatch, updateFlagsInLocalIndex })
