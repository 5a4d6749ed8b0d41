// Staged attachment bytes: the native blob cache on the desktop, an IndexedDB store in a browser.
import { invokeDesktop, isDesktopHost } from '@/bridge/native'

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

export async function stageBlob(key: string, base64: string): Promise<void> {
  if (isDesktopHost()) await invokeDesktop('blob_stage', { key, dataBase64: base64 })
  else await withStore('readwrite', (s) => s.put(base64, key))
}

export async function readStaged(key: string): Promise<string> {
  if (isDesktopHost()) return invokeDesktop<string>('blob_read', { key })
  const value = await withStore<string | undefined>('readonly', (s) => s.get(key))
  if (value === undefined) throw new Error(`staged blob ${key} missing`)
  return value
}

export async function deleteStaged(key: string): Promise<void> {
  try {
    if (isDesktopHost()) await invokeDesktop('blob_delete', { key })
    else await withStore('readwrite', (s) => s.delete(key))
  } catch {
    // a blob that stays is cleared with the rest at sign-out or exit
  }
}

export async function clearStaged(): Promise<void> {
  try {
    if (isDesktopHost()) await invokeDesktop('blob_clear_all')
    else await withStore('readwrite', (s) => s.clear())
  } catch {
    // nothing more to do
  }
}
