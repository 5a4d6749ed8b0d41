// Listing the storage: folders, raw listings, storage information and the templates.
import { logFailure } from '@/bridge/failure'
import {
  processFileDirInfo,
  processFileList,
  processListFiles,
  processSkinFileList,
} from '@/engine/facade'
import { afterPaint } from './afterPaint'
import { putRows, type SyncRow } from './filesSync'
import { additionalStateOf, type FileItem, type StorageInfo } from './items'
import { childPath, listingDirectory } from './paths'
import { fileRequest } from './wire'

interface ListedEntry {
  name: string
  path?: string
  size?: number
  modified?: string
  mimeType?: string | null
  isDirectory?: boolean
}

function itemOf(dir: string, entry: ListedEntry): FileItem {
  const isDirectory = entry.isDirectory === true
  return {
    name: entry.name,
    path: entry.path || childPath(dir, entry.name),
    type: isDirectory ? 'directory' : 'file',
    size: entry.size ?? 0,
    modified: entry.modified ?? '',
    mimeType: entry.mimeType ?? null,
    isDirectory,
    isShared: false,
    hasACL: false,
    hasPublicLink: false,
    additionalState: 0,
    isLocked: false,
    lockedBy: '',
    lockToken: '',
    lockTimeTill: '',
  }
}

// One collator for every comparison: `localeCompare` builds one per call, which a folder of
// thousands of files pays for in every sort.
const byName = new Intl.Collator().compare

/** Folders first, then by name in the user's order. */
export function sortItems<T extends { isDirectory: boolean; name: string }>(items: T[]): T[] {
  return items.sort((a, b) =>
    a.isDirectory === b.isDirectory ? byName(a.name, b.name) : a.isDirectory ? -1 : 1,
  )
}

export function seedRow(item: FileItem): SyncRow {
  return {
    path: item.path,
    name: item.name,
    type: item.type,
    size: item.size || 0,
    modified: null,
    isLocked: item.isLocked,
    lockedBy: item.lockedBy,
    lockToken: item.lockToken,
    lockTimeTill: item.lockTimeTill,
    hasACL: item.hasACL,
    hasPublicLink: item.hasPublicLink,
    additionalState: additionalStateOf(item.hasPublicLink, item.hasACL),
  }
}

/** The entries of a folder, folders first; once they are shown they seed the file sync cache. */
export async function listFiles(dir = '/'): Promise<FileItem[]> {
  const answer = await fileRequest('fileList', { directory: listingDirectory(dir) })
  const items = sortItems(processListFiles<ListedEntry[]>(answer).map((e) => itemOf(dir, e)))
  afterPaint(() => {
    void putRows(items.map(seedRow)).catch(logFailure('[listFiles] filesSync seed failed:'))
  })
  return items
}

/** The raw listing: `directory`, `filter` and `showHidden` as given. */
export async function fileList(
  dir: string,
  options: { filter?: string; showHidden?: boolean } = {},
): Promise<ListedEntry[]> {
  const answer = await fileRequest('fileList', {
    directory: dir,
    filter: options.filter,
    showHidden: options.showHidden ? 'yes' : undefined,
  })
  return processFileList<ListedEntry[]>(answer)
}

/** The usage and limits of the storage. */
export async function fileDirInfo(dir = ''): Promise<StorageInfo> {
  const info = processFileDirInfo<Partial<StorageInfo> & { fileLimit?: number }>(
    await fileRequest('fileDirInfo', { directory: dir }),
  )
  return {
    totalSize: info.totalSize ?? 0,
    sizeLimit: info.sizeLimit ?? 0,
    fileCount: info.fileCount ?? 0,
    filesLimit: info.filesLimit ?? info.fileLimit ?? 0,
  }
}

/** The names of the skin's files (the document templates among them). */
export async function skinFileList(): Promise<string[]> {
  const list = processSkinFileList<{ name?: string; fileName?: string }[] | unknown>(
    await fileRequest('skinFileList', { skinName: 'zelvo' }),
  )
  return Array.isArray(list)
    ? list.map((e: { name?: string; fileName?: string }) => e.name ?? e.fileName ?? '')
    : []
}
