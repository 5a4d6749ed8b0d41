// A folder as the view shows it: the server's listing, with the sharing and lock marks taken from
// the items shown before and from the files index, so that only the rest needs the server.
import { logFailure } from '@/bridge/failure'
import { afterPaint } from './afterPaint'
import { getFileByPath, getFilesInDirectory, isFilesIndexReady, type FileEntry } from './filesIndex'
import { requestSyncForFolder } from './filesSync'
import { firstLiveLock } from './indexRows'
import { additionalStateOf, type FileItem } from './items'
import { listFiles } from './listing'

const MARKS = [
  'isShared',
  'hasACL',
  'hasPublicLink',
  'additionalState',
  'isLocked',
  'lockedBy',
  'lockToken',
  'lockTimeTill',
] as const

/** Copies the index entry's sharing and live lock onto an item. */
export function applyIndexEntry(item: FileItem, entry: FileEntry, now = Date.now()): void {
  item.hasACL = entry.acl.length > 0
  item.hasPublicLink = entry.accessKey !== ''
  item.isShared = item.hasACL || item.hasPublicLink
  item.additionalState = additionalStateOf(item.hasPublicLink, item.hasACL)
  const lock = firstLiveLock(entry.locks, now)
  item.isLocked = lock !== undefined
  item.lockedBy = lock?.owner ?? ''
  item.lockToken = lock?.token ?? ''
  item.lockTimeTill = lock?.expires ?? ''
  item.contentKeywords = entry.contentKeywords
  item.accessKey = entry.accessKey
}

/** The index's form of a page path: without the leading "/", the root as "". */
export const indexPath = (path: string): string => path.replace(/^\/+/, '')

export interface FolderContents {
  items: FileItem[]
  /** Items whose marks neither the earlier view nor the index gave. */
  uncovered: FileItem[]
}

/** Lists a folder and covers what it can; a failed listing is an empty folder (logged). */
export async function loadFolder(
  path: string,
  shown: readonly FileItem[],
): Promise<FolderContents> {
  let items: FileItem[]
  try {
    items = await listFiles(path)
  } catch (err) {
    console.warn('[Files] listFiles failed:', err)
    items = []
  }
  const covered = new Set<string>()
  const before = new Map(shown.map((i) => [i.path, i]))
  for (const item of items) {
    const old = before.get(item.path)
    if (!old) continue
    for (const mark of MARKS) (item as unknown as Record<string, unknown>)[mark] = old[mark]
    covered.add(item.path)
  }
  if (isFilesIndexReady.value && !path.startsWith('~')) {
    try {
      const rows = new Map(
        getFilesInDirectory(indexPath(path === '/' ? '' : path)).map((r) => [r.path, r]),
      )
      for (const item of items) {
        const entry = rows.get(indexPath(item.path))
        if (!entry) continue
        applyIndexEntry(item, entry)
        covered.add(item.path)
      }
    } catch (err) {
      console.warn('[Files] sqliteFilesIndex merge failed:', err)
    }
  }
  afterPaint(() => {
    void requestSyncForFolder(path).catch(logFailure('[Files] folder sync request failed:'))
  })
  return { items, uncovered: items.filter((i) => !covered.has(i.path)) }
}

/** The index entry of a shown item, for the patches the index pushes. */
export const indexEntryOf = (item: FileItem): FileEntry | null =>
  getFileByPath(indexPath(item.path))
