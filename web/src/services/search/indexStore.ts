// The stored copies of the server-built indexes: IndexedDB database "zelvo-sqliteindex", one
// record {key, data, timestamp} per index file and user.
export const INDEX_DB_NAME = 'zelvo-sqliteindex'
const STORE = 'databases'

interface StoredIndex {
  key: string
  data: Uint8Array
  timestamp: number
}

/** "<name>:<user>", or the bare name when no user is known. */
export function indexKey(name: string, user: string): string {
  return user ? `${name}:${user}` : name
}

function requestResult<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result)
    request.onerror = () => reject(request.error ?? new Error('IndexedDB request failed'))
  })
}

function openIndexDb(): Promise<IDBDatabase> {
  const request = indexedDB.open(INDEX_DB_NAME, 1)
  request.onupgradeneeded = () => {
    if (!request.result.objectStoreNames.contains(STORE)) {
      request.result.createObjectStore(STORE, { keyPath: 'key' })
    }
  }
  return requestResult(request)
}

async function withStore<T>(
  mode: IDBTransactionMode,
  work: (store: IDBObjectStore) => IDBRequest<T>,
): Promise<T> {
  const db = await openIndexDb()
  try {
    const tx = db.transaction(STORE, mode)
    const result = await requestResult(work(tx.objectStore(STORE)))
    await new Promise<void>((resolve, reject) => {
      tx.oncomplete = () => resolve()
      tx.onerror = () => reject(tx.error ?? new Error('IndexedDB transaction failed'))
      tx.onabort = () => reject(tx.error ?? new Error('IndexedDB transaction aborted'))
    })
    return result
  } finally {
    db.close()
  }
}

/** The stored bytes under `key`, or null. */
export async function readStoredIndex(key: string): Promise<Uint8Array | null> {
  const record = await withStore<StoredIndex | undefined>('readonly', (s) => s.get(key))
  return record?.data ? new Uint8Array(record.data) : null
}

export async function writeStoredIndex(key: string, data: Uint8Array): Promise<void> {
  const record: StoredIndex = { key, data, timestamp: Date.now() }
  await withStore('readwrite', (s) => s.put(record))
}

/** Removes the database with every stored index of every user. */
export function deleteIndexDatabase(): Promise<void> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.deleteDatabase(INDEX_DB_NAME)
    request.onsuccess = () => resolve()
    request.onerror = () => reject(request.error ?? new Error('IndexedDB delete failed'))
    request.onblocked = () => resolve()
  })
}
