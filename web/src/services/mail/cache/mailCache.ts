// The mail cache as the mail store and the sync use it: summaries and folder metadata (desktop:
// the engine cache saved to the cache file; browser: IndexedDB), bodies (always IndexedDB), and the
// engine's search index.
import {
  cacheClearFolder,
  cacheEnrichAttachments,
  cacheEnrichSearchContent,
  cacheEmails as engineCacheEmails,
  cacheGetAllLabels,
  cacheGetEmailCount,
  cacheGetEmails,
  cacheGetFolderMeta,
  cacheGetStats,
  cacheRemoveEmail,
  cacheSearch,
  cacheSetFolderMeta,
  cacheUpdateFlags,
  isEngineReady,
  type FolderMeta,
  type SearchOptions,
  type SearchResults,
} from '@/engine/facade'
import { isSyncEnabled } from '../sync/settings'
import type { MailContent, MailMessage } from '../types'
import { deleteRange, getOne, getRange, inTransaction } from './cacheDb'
import {
  isDesktopCacheReadable,
  isDesktopCacheReady,
  scheduleDesktopSave,
  scheduleEnrichSave,
} from './desktopCache'
import { fromIndexEntry, toIndexEntry } from './indexEntry'
import { decodeRecord, encodeRecord, setCodecUser } from './recordCodec'

let user = ''

export function setCacheUsername(name: string): void {
  user = name
  setCodecUser(name)
}
export const initCacheEncryption = setCacheUsername
export function clearCacheEncryption(): void {
  user = ''
  setCodecUser('')
}
export const getCacheUsername = (): string => user

// The desktop cache answers as soon as the first rows of its file are in; its saves wait for the
// whole file (desktopCache.ts).
const desktop = (): boolean => isDesktopCacheReadable() && isEngineReady()

export function isCacheReady(): boolean {
  if (isDesktopCacheReady()) return true
  return user !== '' && isSyncEnabled()
}

/** Whether cached rows can be shown: the cache is ready, or its file's first rows are in. */
export const canShowCachedRows = (): boolean => isCacheReady() || isDesktopCacheReadable()

const folderRange = (folder: string) =>
  IDBKeyRange.bound([user, folder, ''], [user, folder, '\uffff'])

// Summaries

type CachedListener = (folder: string, uids: string[]) => void
const cachedListeners: CachedListener[] = []

/** Called with the UIDs of every batch of summaries the cache takes. */
export function onEmailsCached(listener: CachedListener): void {
  cachedListeners.push(listener)
}

export async function cacheEmails(folder: string, summaries: MailMessage[]): Promise<void> {
  await storeEmails(folder, summaries)
  if (!user || summaries.length === 0) return
  const uids = summaries.map((s) => String(s.uid))
  for (const listener of cachedListeners) listener(folder, uids)
}

async function storeEmails(folder: string, summaries: MailMessage[]): Promise<void> {
  if (!user || summaries.length === 0) return
  if (desktop()) {
    indexEmails(folder, summaries)
    return
  }
  await inTransaction(['emails'], 'readwrite', (tx) => {
    const store = tx.objectStore('emails')
    for (const s of summaries) {
      store.put({
        username: user,
        folder,
        uid: s.uid,
        date: s.date,
        encryptedData: encodeRecord(s),
        cachedAt: Date.now(),
      })
    }
  }).catch((err: unknown) => {
    console.error('[MailCache] cacheEmails failed for', folder, err)
    throw err
  })
}

/** The cached summaries, newest first, from `offset`, at most `limit`. */
export async function getCachedEmails(
  folder: string,
  limit?: number,
  offset = 0,
): Promise<MailMessage[]> {
  if (!user) return []
  if (desktop()) {
    if (limit !== undefined) {
      const page = cacheSearch({ folder, query: '', limit, offset })
      return page.results.map(fromIndexEntry)
    }
    return cacheGetEmails(folder).map(fromIndexEntry).slice(offset)
  }
  try {
    const rows = await getRange<{ encryptedData: string }>(
      'emails',
      null,
      folderRange(folder),
      'prev',
      offset,
      limit ?? Infinity,
    )
    return rows.map((r) => decodeRecord<MailMessage>(r.encryptedData)).filter((m) => m !== null)
  } catch (err) {
    console.error('[MailCache] getCachedEmails failed:', err)
    return []
  }
}

export const getAllCachedEmails = (folder: string) => getCachedEmails(folder)

export async function getCachedEmailCount(folder: string): Promise<number> {
  if (!user) return 0
  if (desktop()) return cacheGetEmailCount(folder)
  return (await getCachedEmails(folder)).length
}

export async function updateCachedEmail(
  folder: string,
  uid: string,
  changes: Partial<MailMessage>,
): Promise<void> {
  if (!user) return
  if (desktop()) {
    if (changes.flags) {
      cacheUpdateFlags(folder, uid, changes.flags)
      scheduleDesktopSave()
    }
    return
  }
  const row = await getOne<{ encryptedData: string }>('emails', [user, folder, uid])
  const current = row ? decodeRecord<MailMessage>(row.encryptedData) : null
  if (current) {
    await inTransaction(['emails'], 'readwrite', (tx) => {
      tx.objectStore('emails').put({
        username: user,
        folder,
        uid,
        date: current.date,
        encryptedData: encodeRecord({ ...current, ...changes }),
        cachedAt: Date.now(),
      })
    })
  }
  if (changes.flags) updateIndexFlags(folder, uid, changes.flags)
}

export async function removeCachedEmail(folder: string, uid: string): Promise<void> {
  if (!user) return
  if (desktop()) {
    cacheRemoveEmail(folder, uid)
    scheduleDesktopSave()
    return
  }
  await inTransaction(['emails', 'emailContent'], 'readwrite', (tx) => {
    tx.objectStore('emails').delete([user, folder, uid])
    tx.objectStore('emailContent').delete([user, folder, uid])
  })
  deleteFromIndex(folder, uid)
}

export async function clearFolderCache(folder: string): Promise<void> {
  if (!user) return
  if (desktop()) {
    cacheClearFolder(folder)
    scheduleDesktopSave()
    return
  }
  await deleteRange('emails', null, folderRange(folder))
  await deleteRange('emailContent', null, folderRange(folder))
  // the folder's sync state goes with its messages: a kept sync id would make the next sync a
  // delta from it, and the cleared messages would never come back
  await deleteRange('folderMeta', null, IDBKeyRange.only([user, folder]))
  clearFolderIndex(folder)
}

// Folder metadata

export interface StoredFolderMeta extends FolderMeta {
  folder: string
  username: string
}

export async function getFolderMeta(folder: string): Promise<StoredFolderMeta | null> {
  if (!user) return null
  if (desktop()) {
    const meta = cacheGetFolderMeta(folder)
    return meta ? { ...meta, folder, username: user } : null
  }
  try {
    const row = await getOne<{ encryptedData: string }>('folderMeta', [user, folder])
    const meta = row ? decodeRecord<FolderMeta>(row.encryptedData) : null
    return meta ? { ...meta, folder, username: user } : null
  } catch (err) {
    console.error('[MailCache] getFolderMeta failed:', err)
    return null
  }
}

export async function setFolderMeta(folder: string, meta: FolderMeta): Promise<void> {
  if (!user) return
  const five: FolderMeta = {
    uidValidity: meta.uidValidity,
    syncID: meta.syncID,
    lastSync: meta.lastSync,
    messageCount: meta.messageCount,
    clientID: meta.clientID,
  }
  if (desktop()) {
    if (!cacheSetFolderMeta(folder, five)) {
      console.error('[MailCache] cacheSetFolderMeta FAILED', folder, five)
    }
    scheduleDesktopSave()
    return
  }
  await inTransaction(['folderMeta'], 'readwrite', (tx) => {
    tx.objectStore('folderMeta').put({
      username: user,
      folder,
      encryptedData: encodeRecord(five),
      cachedAt: Date.now(),
    })
  })
}

// Bodies

export async function cacheEmailContent(folder: string, uid: string, content: MailContent) {
  if (!user) return
  const record = {
    htmlBody: content.htmlBody,
    textBody: content.textBody,
    attachments: content.attachments,
    headers: content.headers,
    messageId: content.messageId,
    references: content.references,
  }
  await inTransaction(['emailContent'], 'readwrite', (tx) => {
    tx.objectStore('emailContent').put({
      username: user,
      folder,
      uid,
      encryptedData: encodeRecord(record),
      cachedAt: Date.now(),
    })
  })
}

export async function getCachedEmailContent(
  folder: string,
  uid: string,
): Promise<(MailContent & { folder: string; uid: string; cachedAt: number }) | null> {
  if (!user) return null
  try {
    const row = await getOne<{ encryptedData: string; cachedAt: number }>('emailContent', [
      user,
      folder,
      uid,
    ])
    const content = row ? decodeRecord<MailContent>(row.encryptedData) : null
    return content ? { ...content, folder, uid, cachedAt: row?.cachedAt ?? 0 } : null
  } catch (err) {
    console.error('[MailCache] getCachedEmailContent failed:', err)
    return null
  }
}

// The engine's index

export function indexEmails(folder: string, summaries: MailMessage[]): void {
  if (!user) throw new Error('No username available for indexing')
  engineCacheEmails(
    folder,
    summaries.map((s) => toIndexEntry(s, folder, user)),
  )
  scheduleDesktopSave()
}

export function updateIndexFlags(folder: string, uid: string, flags: string[]): void {
  if (isEngineReady() && cacheUpdateFlags(folder, uid, flags)) scheduleDesktopSave()
}

export function deleteFromIndex(folder: string, uid: string): void {
  if (isEngineReady() && cacheRemoveEmail(folder, uid)) scheduleDesktopSave()
}

export function clearFolderIndex(folder: string): void {
  if (isEngineReady() && cacheClearFolder(folder)) scheduleDesktopSave()
}

export const searchIndex = (query: SearchOptions): SearchResults => cacheSearch(query)
export const getAllLabels = (folder?: string): string[] => cacheGetAllLabels(folder ?? '')

export function getIndexStats(): { totalEmails: number; indexedBodies: number; folders: number } {
  const stats = cacheGetStats()
  return {
    totalEmails: stats.emailCount,
    indexedBodies: stats.indexedBodies,
    folders: stats.folderCount,
  }
}

/** Whether the folder is listed in the engine's index. */
export const isFolderIndexed = (folder: string): boolean =>
  isEngineReady() && cacheGetEmailCount(folder) > 0

// Folders synced in this session

const syncedThisSession = new Set<string>()
export const markFolderSyncedThisSession = (f: string) => void syncedThisSession.add(f)
export const isFolderSyncedThisSession = (f: string) => syncedThisSession.has(f)
export const getFoldersSyncedThisSession = () => [...syncedThisSession]
export const clearSessionSyncTracking = () => syncedThisSession.clear()

/** Applies body and attachment keywords to a cached message; whether the engine applied them. */
export function enrichSearchContent(
  folder: string,
  uid: string,
  body: string,
  attachments: string,
  extensions: string[] = [],
): boolean {
  const applied =
    extensions.length > 0
      ? cacheEnrichAttachments(folder, uid, body, attachments, extensions)
      : cacheEnrichSearchContent(folder, uid, body, attachments)
  if (applied) scheduleEnrichSave()
  return applied
}

export async function markFolderStale(folder: string): Promise<void> {
  const meta = await getFolderMeta(folder)
  if (meta) await setFolderMeta(folder, { ...meta, lastSync: 0 })
}

export async function isFolderFullySynced(folder: string): Promise<boolean> {
  const meta = await getFolderMeta(folder)
  return Boolean(meta?.lastSync)
}
