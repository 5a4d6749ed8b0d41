// The local contacts index: the server-built "contacts.db" (stored copy, else a download, else
// built here from the contact mailboxes), brought up to date by the server's change list and kept
// current from the folder reports of the contact mailboxes.
import { computed, ref } from 'vue'
import type { Database, SqlJsStatic } from 'sql.js'
import { messageOf } from '@/bridge/failure'
import { currentVEXMOClient } from '@/protocol/client'
import { ownUserState } from '@/protocol/userState'
import { downloadIndexFile } from '@/services/search/indexDownload'
import { indexKey, readStoredIndex, writeStoredIndex } from '@/services/search/indexStore'
import { loadSqlEngine } from '@/services/search/sqlEngine'
import { fetchContactsIndex } from './fetchIndex'
import { buildRows, type BuildProgress } from './localBuild'
import {
  applyIndexChanges,
  countRows,
  createContactsTable,
  insertRow,
  isUsableIndex,
  mailboxRows,
  mailboxUids,
  searchRows,
  type ContactRecord,
  type IndexSearch,
} from './table'
import { startTracking, stopTracking } from './tracking'

export const LOG = '[ContactsIndex]'
const FILE = 'contacts.db'
export const SAVE_DELAY_MS = 2000
export const SYNC_DELAY_MS = 2000
export const LOCAL_BUILD_DELAY_MS = 500

const ready = ref(false)
const loading = ref(false)
const error = ref<string | null>(null)
const rowCount = ref(0)
const lastSync = ref<number | null>(null)
/** Counts every change of the rows, for readers that complete their lists from them. */
const revision = ref(0)

export const isContactsIndexReady = computed(() => ready.value)
export const isContactsIndexLoading = computed(() => loading.value)
export const contactsIndexError = computed(() => error.value)
export const contactsIndexRowCount = computed(() => rowCount.value)
export const contactsIndexLastSync = computed(() => lastSync.value)
export const contactsIndexRevision = computed(() => revision.value)

let engine: Promise<SqlJsStatic> | null = null
let db: Database | null = null
let saveTimer: ReturnType<typeof setTimeout> | null = null
let syncTimer: ReturnType<typeof setTimeout> | null = null
let buildTimer: ReturnType<typeof setTimeout> | null = null

function sqlEngine(): Promise<SqlJsStatic> {
  engine ??= loadSqlEngine().catch((err: unknown) => {
    engine = null
    throw err
  })
  return engine
}

const storageKey = () => indexKey(FILE, currentVEXMOClient()?.getUserName() ?? '')

function recount(): void {
  rowCount.value = db ? countRows(db) : 0
  revision.value++
}

async function store(): Promise<void> {
  if (db) await writeStoredIndex(storageKey(), db.export())
}

/** Stores the whole database 2 s after the last change. */
export function scheduleSave(): void {
  if (saveTimer) clearTimeout(saveTimer)
  saveTimer = setTimeout(() => {
    saveTimer = null
    store().catch((err: unknown) => console.error('[LocalContactsIndex] persist failed', err))
  }, SAVE_DELAY_MS)
}

function become(opened: Database): void {
  db?.close()
  db = opened
  ready.value = true
  recount()
}

const tracking = () => ({
  database: () => db,
  changed: () => {
    recount()
    scheduleSave()
  },
})

function track(log: string): void {
  startTracking(tracking()).catch((err: unknown) => console.error(log, err))
}

function emptyIndex(SQL: SqlJsStatic): Database {
  const empty = new SQL.Database()
  createContactsTable(empty)
  return empty
}

export async function initContactsIndex(): Promise<boolean> {
  if (ready.value) return true
  if (loading.value) return false
  loading.value = true
  error.value = null
  try {
    const SQL = await sqlEngine()
    const stored = await readStoredIndex(storageKey())
    if (stored) {
      const copy = new SQL.Database(stored)
      if (isUsableIndex(copy)) {
        become(copy)
        syncContactsIndexIncremental().catch((err: unknown) =>
          console.error(`${LOG} Background sync failed:`, err),
        )
        track(`${LOG} Local incremental sync setup failed:`)
        return true
      }
      copy.close()
    }
    const downloaded = await downloadIndexFile(FILE, LOG)
    if (downloaded) {
      become(new SQL.Database(downloaded))
      await store()
      track(`${LOG} Local incremental sync setup failed:`)
      return true
    }
    become(emptyIndex(SQL))
    track(`${LOG} Local incremental sync setup failed:`)
    buildTimer = setTimeout(() => {
      buildTimer = null
      buildLocalContactsIndex(() => {}).catch((err: unknown) =>
        console.error(`${LOG} Background build failed:`, err),
      )
    }, LOCAL_BUILD_DELAY_MS)
    return true
  } catch (err) {
    error.value = messageOf(err)
    return false
  } finally {
    loading.value = false
  }
}

export function searchContactsIndex(query: string, options: IndexSearch = {}): ContactRecord[] {
  if (!ready.value || !db) return []
  try {
    return searchRows(db, query, options)
  } catch (err) {
    console.error(`${LOG} search failed:`, err)
    return []
  }
}

/** The rows of one mailbox (at most 5000), empty while the index is not ready. */
export function contactsIndexRowsOf(mailbox: string): ContactRecord[] {
  if (!ready.value || !db) return []
  try {
    return mailboxRows(db, mailbox)
  } catch (err) {
    console.error(`${LOG} mailbox rows failed:`, err)
    return []
  }
}

export async function syncContactsIndexIncremental(): Promise<void> {
  if (!ready.value || !db) return
  try {
    const uids = mailboxUids(db)
    if (uids.size === 0) {
      const downloaded = await downloadIndexFile(FILE, LOG)
      if (downloaded) {
        const SQL = await sqlEngine()
        become(new SQL.Database(downloaded))
        lastSync.value = Date.now()
        await store()
      }
      return
    }
    const changes = await fetchContactsIndex(uids)
    if (!db) return
    if (applyIndexChanges(db, changes, LOG) > 0) {
      recount()
      await store()
    }
    lastSync.value = Date.now()
  } catch (err) {
    console.error(`${LOG} syncIncremental failed:`, err)
  }
}

/** Asks the server for changes 2 s after the last call. */
export function triggerContactsIndexSync(): void {
  if (syncTimer) clearTimeout(syncTimer)
  syncTimer = setTimeout(() => {
    syncTimer = null
    void syncContactsIndexIncremental()
  }, SYNC_DELAY_MS)
}

let building = false

export async function buildLocalContactsIndex(
  progress: BuildProgress,
): Promise<{ contactCount: number; mailboxCount: number }> {
  if (building || loading.value) throw new Error('Build already in progress')
  building = true
  loading.value = true
  try {
    progress(0, 1, 'Initializing sql.js…')
    const SQL = await sqlEngine()
    progress(0, 1, 'Discovering contact mailboxes…')
    const { rows, mailboxCount } = await buildRows(progress)
    const fresh = emptyIndex(SQL)
    for (const { mailbox, values } of rows) {
      try {
        insertRow(fresh, mailbox, values)
      } catch (err) {
        console.error('[LocalContactsIndex] INSERT failed for', mailbox, values.uid, err)
      }
    }
    become(fresh)
    progress(rows.length, rows.length, 'Saving to IndexedDB…')
    await store()
    lastSync.value = Date.now()
    track('[LocalContactsIndex] startLocalIncrementalSync failed:')
    return { contactCount: rows.length, mailboxCount }
  } catch (err) {
    error.value = messageOf(err)
    throw err
  } finally {
    building = false
    loading.value = false
  }
}

export function closeContactsIndex(): void {
  stopTracking()
  for (const t of [saveTimer, syncTimer, buildTimer]) if (t) clearTimeout(t)
  saveTimer = syncTimer = buildTimer = null
  db?.close()
  db = null
  ready.value = false
  loading.value = false
  error.value = null
  rowCount.value = 0
  lastSync.value = null
}

ownUserState('contactsIndex', {
  drop: closeContactsIndex,
  isEmpty: () => db === null && saveTimer === null && syncTimer === null,
})
