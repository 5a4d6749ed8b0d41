// What the files view does with an item: open, view, download, lock, rename, delete, move, and
// the new-menu's entries. Each failure comes back as the view's text for it.
import { downloadAndOpen } from '@/bridge/files'
import { getFileOpenProgram } from '@/bridge/fileOpenSettings'
import { host } from '@/bridge/host'
import { isKind, messageOf } from '@/bridge/failure'
import { getDownloadUrl } from '@/services/files/addresses'
import { removeFileFromIndex } from '@/services/files/filesIndex'
import type { FileItem } from '@/services/files/items'
import { lockFileItem, unlockFileItem } from '@/services/files/locks'
import { childPath, mimeTypeOf, withExtension } from '@/services/files/paths'
import {
  createDirectory,
  createDocumentFromTemplate,
  DOCUMENT_TEMPLATES,
  renameItem,
  removeItem,
  uploadFile,
} from '@/services/files/writing'
import { t, type TextKey } from '@/texts/i18n'

/** Runs the work; a failure gives the text named by `failure` with the error's text. */
export async function attempt(
  work: () => Promise<unknown>,
  failure: TextKey,
): Promise<string | null> {
  try {
    await work()
    return null
  } catch (err) {
    return t(failure, [messageOf(err)])
  }
}

/** Views the file at `url`: the desktop's program inside the host, else a new tab of the fetched
 * bytes. */
export async function viewUrl(url: string, name: string): Promise<void> {
  try {
    if (host().native) {
      await downloadAndOpen(url, {
        filename: name,
        mimeType: mimeTypeOf(name),
        program: getFileOpenProgram(name),
      })
      return
    }
    const response = await fetch(url, { credentials: 'include' })
    if (!response.ok) throw new Error(`${response.status} ${response.statusText}`)
    const blob = new Blob([await response.arrayBuffer()], { type: mimeTypeOf(name) })
    const objectUrl = URL.createObjectURL(blob)
    window.open(objectUrl, '_blank', 'noopener')
    setTimeout(() => URL.revokeObjectURL(objectUrl), 60000)
  } catch (err) {
    console.warn('[Files] View error:', err)
  }
}

/** Views a file of the storage. */
export async function viewFile(item: FileItem): Promise<void> {
  const url = getDownloadUrl(item.path)
  if (url) await viewUrl(url, item.name)
}

/** Downloads the file at `url`: the save dialog inside the host, the browser's download
 * outside. */
export async function downloadUrl(url: string, name: string): Promise<void> {
  try {
    await host().saveDownload(url, name)
  } catch (err) {
    console.warn('[Files] Download error:', err)
  }
}

/** Downloads a file of the storage. */
export async function downloadFile(item: FileItem): Promise<void> {
  const url = getDownloadUrl(item.path)
  if (url) await downloadUrl(url, item.name)
}

export interface LockOutcome {
  error: string | null
  patch: Partial<FileItem>
}

/** Locks an unlocked file, unlocks a locked one with its token. */
export async function toggleLock(item: FileItem): Promise<LockOutcome> {
  try {
    if (item.isLocked) {
      await unlockFileItem(item.path, item.lockToken || undefined)
      return {
        error: null,
        patch: { isLocked: false, lockedBy: '', lockToken: '', lockTimeTill: '' },
      }
    }
    const { token } = await lockFileItem(item.path)
    return { error: null, patch: { isLocked: true, lockToken: token } }
  } catch (err) {
    if (isKind(err, 'fileLocked')) {
      const owner = item.lockedBy ? ` (${item.lockedBy})` : ''
      return { error: `${t('files.lockedByAnotherUser')}${owner}`, patch: {} }
    }
    const key: TextKey = item.isLocked ? 'files.failedUnlock' : 'files.failedLock'
    return { error: t(key, [messageOf(err)]), patch: {} }
  }
}

export const renameTo = (item: FileItem, folder: string, name: string) =>
  attempt(() => renameItem(item.path, childPath(folder, name)), 'files.failedRename')

export const moveInto = (from: string, folder: string) =>
  attempt(
    () => renameItem(from, childPath(folder, from.split('/').pop() ?? '')),
    'files.failedMove',
  )

export const deleteItem = (item: FileItem) =>
  attempt(async () => {
    await removeItem(item.path)
    removeFileFromIndex(item.path.replace(/^\/+/, ''))
  }, 'files.failedDelete')

export const newFolder = (folder: string, name: string) =>
  attempt(() => createDirectory(childPath(folder, name)), 'files.failedCreateFolder')

export type DocumentKind = keyof typeof DOCUMENT_TEMPLATES
export const DOCUMENT_EXTENSIONS: Record<DocumentKind, string> = {
  document: '.docx',
  spreadsheet: '.xlsx',
  presentation: '.pptx',
}

export const newDocument = (folder: string, kind: DocumentKind, name: string) =>
  attempt(
    () =>
      createDocumentFromTemplate(
        DOCUMENT_TEMPLATES[kind],
        childPath(folder, withExtension(name, DOCUMENT_EXTENSIONS[kind])),
      ),
    'files.failedCreateDocument',
  )

/** Uploads each file into the folder; answers the failure texts, one per failed file. */
export async function uploadAll(folder: string, files: readonly File[]): Promise<string[]> {
  const failures: string[] = []
  for (const file of files) {
    try {
      await uploadFile(childPath(folder, file.name), file)
    } catch (err) {
      console.warn('[Files] upload failed:', err)
      failures.push(t('files.failedUpload', [file.name]))
    }
  }
  return failures
}
