// Where the bytes of a composer's attachments wait until the message goes: the native blob cache
// inside the program, an IndexedDB store in a browser.
import { invoke } from './native'

export interface StagedBlobs {
  stage(key: string, base64: string): Promise<void>
  /** The staged bytes as base64; rejects when nothing is staged under `key`. */
  read(key: string): Promise<string>
  remove(key: string): Promise<void>
  clear(): Promise<void>
}

export const nativeStagedBlobs: StagedBlobs = {
  async stage(key, base64) {
    await invoke('blob_stage', { key, dataBase64: base64 })
  },
  read: (key) => invoke('blob_read', { key }),
  async remove(key) {
    await invoke('blob_delete', { key })
  },
  async clear() {
    await invoke('blob_clear_all')
  },
}

const DB = 'zelvoClipboard'
const STORE = 'blobs'

function openDb(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const req = indexedDB.open(DB, 1)
    req.onupgradeneeded = () => req.result.createObjectStore(STORE)
    req.onsuccess = () => resolve(req.result)
    req.onerror = () => reject(req.error)
  })
}

async function withStore<T>(mode: IDBTransactionMode, fn: (s: IDBObjectStore) => IDBRequest<T>) {
  const db = await openDb()
  return new Promise<T>((resolve, reject) => {
    const req = fn(db.transaction(STORE, mode).objectStore(STORE))
    req.onsuccess = () => resolve(req.result)
    req.onerror = () => reject(req.error)
  }).finally(() => db.close())
}

export const browserStagedBlobs: StagedBlobs = {
  async stage(key, base64) {
    await withStore('readwrite', (s) => s.put(base64, key))
  },
  async read(key) {
    const value = await withStore<string | undefined>('readonly', (s) => s.get(key))
    if (value === undefined) throw new Error(`staged blob ${key} missing`)
    return value
  },
  async remove(key) {
    await withStore('readwrite', (s) => s.delete(key))
  },
  async clear() {
    await withStore('readwrite', (s) => s.clear())
  },
}
