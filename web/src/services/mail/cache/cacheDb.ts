// The IndexedDB database of the mail cache: bodies, attachments, and in the browser the summaries
// and folder metadata.
export const DB_NAME = 'zelvo-cache'
const DB_VERSION = 3
const OPEN_LIMIT_MS = 5000

export const STORES = [
  'emails',
  'emailContent',
  'folderMeta',
  'attachments',
  'offlineQueue',
  'emailIndex',
] as const
export type StoreName = (typeof STORES)[number]

let db: IDBDatabase | null = null
let opening: Promise<IDBDatabase> | null = null

export const isIndexedDBAvailable = (): boolean => typeof indexedDB !== 'undefined'

function ensureIndex(
  store: IDBObjectStore,
  name: string,
  keyPath: string | string[],
  unique = false,
) {
  if (!store.indexNames.contains(name)) store.createIndex(name, keyPath, { unique })
}

function upgrade(database: IDBDatabase, tx: IDBTransaction): void {
  const make = (name: string, keyPath: string | string[]) =>
    database.objectStoreNames.contains(name)
      ? tx.objectStore(name)
      : database.createObjectStore(name, { keyPath })
  const emails = make('emails', ['username', 'folder', 'uid'])
  ensureIndex(emails, 'by_folder', ['username', 'folder'])
  ensureIndex(emails, 'by_date', ['username', 'folder', 'date'])
  for (const [name, key] of [
    ['emailContent', ['username', 'folder', 'uid']],
    ['folderMeta', ['username', 'folder']],
    ['attachments', ['username', 'folder', 'uid', 'partId']],
  ] as const) {
    make(name, [...key])
  }
  const queue = make('offlineQueue', 'id')
  ensureIndex(queue, 'by_created', 'createdAt')
  if (!database.objectStoreNames.contains('emailIndex')) {
    const index = database.createObjectStore('emailIndex', { keyPath: 'id' })
    ensureIndex(index, 'by_folder', ['username', 'folder'])
    ensureIndex(index, 'by_uid', ['username', 'folder', 'uid'], true)
    ensureIndex(index, 'by_date', ['username', 'folder', 'date'])
    ensureIndex(index, 'by_from', ['username', 'folder', 'fromEmail'])
    ensureIndex(index, 'by_subject', ['username', 'folder', 'subjectLower'])
    for (const f of ['size', 'read', 'flagged', 'hasAttachment']) {
      ensureIndex(index, `by_${f}`, ['username', 'folder', f])
    }
    ensureIndex(index, 'by_fromEmail', ['username', 'fromEmail'])
    ensureIndex(index, 'by_subjectLower', ['username', 'subjectLower'])
    ensureIndex(index, 'all_by_date', ['username', 'date'])
  }
  for (const name of STORES) ensureIndex(tx.objectStore(name), 'by_username', 'username')
  if (database.objectStoreNames.contains('searchIndex')) database.deleteObjectStore('searchIndex')
}

export function openCacheDB(): Promise<IDBDatabase> {
  if (db) return Promise.resolve(db)
  opening ??= new Promise<IDBDatabase>((resolve, reject) => {
    if (!isIndexedDBAvailable()) {
      reject(new Error('IndexedDB is not available'))
      return
    }
    const timer = setTimeout(() => reject(new Error('IndexedDB open timed out')), OPEN_LIMIT_MS)
    const req = indexedDB.open(DB_NAME, DB_VERSION)
    req.onupgradeneeded = () => upgrade(req.result, req.transaction as IDBTransaction)
    req.onsuccess = () => {
      clearTimeout(timer)
      db = req.result
      db.onclose = () => {
        db = null
      }
      db.onversionchange = () => {
        db?.close()
        db = null
      }
      resolve(db)
    }
    req.onerror = () => {
      clearTimeout(timer)
      reject(req.error ?? new Error('IndexedDB open failed'))
    }
  }).finally(() => {
    opening = null
  })
  return opening
}

export function closeCacheDB(): void {
  db?.close()
  db = null
}

export async function deleteCacheDB(): Promise<void> {
  closeCacheDB()
  await new Promise<void>((resolve, reject) => {
    const req = indexedDB.deleteDatabase(DB_NAME)
    req.onsuccess = () => resolve()
    req.onerror = () => reject(req.error ?? new Error('delete failed'))
  })
}

function done(tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve()
    tx.onerror = () => reject(tx.error ?? new Error('transaction failed'))
    tx.onabort = () => reject(tx.error ?? new Error('transaction aborted'))
  })
}

/** Runs `work` in one transaction over the stores and waits until it completes. */
export async function inTransaction(
  stores: StoreName[],
  mode: IDBTransactionMode,
  work: (tx: IDBTransaction) => void,
): Promise<void> {
  const database = await openCacheDB()
  const tx = database.transaction(stores, mode)
  work(tx)
  await done(tx)
}

export function requestValue<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result)
    req.onerror = () => reject(req.error ?? new Error('request failed'))
  })
}

export async function getOne<T>(store: StoreName, key: IDBValidKey): Promise<T | undefined> {
  const database = await openCacheDB()
  return requestValue(database.transaction(store).objectStore(store).get(key)) as Promise<
    T | undefined
  >
}

export async function getRange<T>(
  store: StoreName,
  index: string | null,
  range: IDBKeyRange,
  direction: IDBCursorDirection = 'next',
  skip = 0,
  limit = Infinity,
): Promise<T[]> {
  const database = await openCacheDB()
  const source = database.transaction(store).objectStore(store)
  const target = index ? source.index(index) : source
  return new Promise((resolve, reject) => {
    const out: T[] = []
    let skipped = 0
    const req = target.openCursor(range, direction)
    req.onerror = () => reject(req.error ?? new Error('cursor failed'))
    req.onsuccess = () => {
      const cursor = req.result
      if (!cursor || out.length >= limit) {
        resolve(out)
        return
      }
      if (skipped < skip) skipped += 1
      else out.push(cursor.value as T)
      cursor.continue()
    }
  })
}

/** Deletes every record of a key range (through an index or the store's keys). */
export async function deleteRange(store: StoreName, index: string | null, range: IDBKeyRange) {
  await inTransaction([store], 'readwrite', (tx) => {
    const source = tx.objectStore(store)
    const req = (index ? source.index(index) : source).openCursor(range)
    req.onsuccess = () => {
      const cursor = req.result
      if (!cursor) return
      cursor.delete()
      cursor.continue()
    }
  })
}
