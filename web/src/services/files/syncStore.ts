// Where the file sync cache keeps its rows: the IndexedDB database "zelvo-files-sync", one store
// `rows` keyed by path.
export const FILES_SYNC_DB = 'zelvo-files-sync'
const STORE = 'rows'

/** One row of the file sync cache. */
export interface SyncRow {
  path: string
  name: string
  type: 'directory' | 'file'
  size: number
  modified: string | null
  isLocked: boolean
  lockedBy: string
  lockToken: string
  lockTimeTill: string
  hasACL: boolean
  hasPublicLink: boolean
  additionalState: number
  body_keywords?: string
  pending_enrichment?: boolean
}

/** The storage the cache's rules run on. */
export interface RowStore {
  get(path: string): Promise<SyncRow | undefined>
  all(): Promise<SyncRow[]>
  put(rows: readonly SyncRow[]): Promise<void>
  delete(paths: readonly string[]): Promise<void>
  clear(): Promise<void>
}

function result<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result)
    request.onerror = () => reject(request.error ?? new Error('IndexedDB request failed'))
  })
}

let opening: Promise<IDBDatabase> | null = null

function database(): Promise<IDBDatabase> {
  opening ??= new Promise((resolve, reject) => {
    const request = indexedDB.open(FILES_SYNC_DB, 1)
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(STORE)) {
        request.result.createObjectStore(STORE, { keyPath: 'path' })
      }
    }
    request.onsuccess = () => resolve(request.result)
    request.onerror = () => {
      opening = null
      reject(request.error ?? new Error('IndexedDB open failed'))
    }
  })
  return opening
}

async function inTransaction(
  mode: IDBTransactionMode,
  work: (store: IDBObjectStore) => void,
): Promise<void> {
  const tx = (await database()).transaction(STORE, mode)
  work(tx.objectStore(STORE))
  await new Promise<void>((resolve, reject) => {
    tx.oncomplete = () => resolve()
    tx.onerror = () => reject(tx.error ?? new Error('IndexedDB transaction failed'))
    tx.onabort = () => reject(tx.error ?? new Error('IndexedDB transaction aborted'))
  })
}

export const indexedDbRows: RowStore = {
  async get(path) {
    const tx = (await database()).transaction(STORE, 'readonly')
    return result<SyncRow | undefined>(tx.objectStore(STORE).get(path))
  },
  async all() {
    const tx = (await database()).transaction(STORE, 'readonly')
    return result<SyncRow[]>(tx.objectStore(STORE).getAll())
  },
  put: (rows) => inTransaction('readwrite', (s) => rows.forEach((r) => s.put(r))),
  delete: (paths) => inTransaction('readwrite', (s) => paths.forEach((p) => s.delete(p))),
  clear: () => inTransaction('readwrite', (s) => s.clear()),
}
