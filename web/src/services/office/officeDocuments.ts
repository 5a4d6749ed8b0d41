// An office document of the storage while it is edited: the original locked, a copy beside it
// for the editor, the copy written back on save, both tidied away on close.
import { Failure, isKind, messageOf } from '@/bridge/failure'
import { lockFileItem, testFileLock, unlockFileItem } from '@/services/files/locks'
import {
  baseName,
  childPath,
  extensionOf,
  isOfficeDocument,
  parentPath,
  serverPath,
  withExtension,
} from '@/services/files/paths'
import { copyItem, createDirectory, fileCopy, removeItem } from '@/services/files/writing'
import { t } from '@/texts/i18n'
import { editorUrl, wopiSource } from './addresses'

export const TEMP_FOLDER = 'private/$CollaboraTemp'

/** What an editor window edits. */
export interface WopiData {
  /** The copy the editor writes. */
  filePath: string
  fileName: string
  wopiSrc: string
  collaboraEditorUrl: string
  targetDirectory: string
  originalFileName: string
  originalFilePath: string
  /** The lock the page holds on the original ("" when opened read-only). */
  originalLockToken: string
  readOnly: boolean
}

export interface Editor {
  collaboraUrl: string
  token: string
}

/** Answers whether to open a file that someone else edits, read-only. */
export type AskReadOnly = (question: string) => Promise<boolean>

export const tempCopyPath = (name: string, now = Date.now()): string =>
  `${TEMP_FOLDER}/${now}_${name}`

async function makeTempFolder(): Promise<void> {
  try {
    await createDirectory(TEMP_FOLDER)
  } catch (err) {
    // it exists after the first document; a real fault shows when the copy is written
    console.debug('[Office] temporary folder:', messageOf(err))
  }
}

/** Locks the original; when someone else holds it, asks to open it read-only ("" token). */
async function lockOriginal(path: string, name: string, ask: AskReadOnly): Promise<string> {
  try {
    return (await lockFileItem(path)).token
  } catch (err) {
    if (!isKind(err, 'fileLocked')) throw err
  }
  const owner = await testFileLock(path).then(
    (test) => test.owner ?? '',
    (err: unknown) => {
      console.warn('[Office] lock owner unknown:', messageOf(err))
      return ''
    },
  )
  const question = owner ? t('office.lockedBy', [name, owner]) : t('office.lockedUnknown', [name])
  if (!(await ask(question))) throw new Failure('aborted', 'cancelled (file locked)')
  return ''
}

/** Opens a storage file: the original locked (or read-only), a copy made for the editor. */
export async function openStorageDocument(
  path: string,
  editor: Editor,
  ask: AskReadOnly,
): Promise<WopiData> {
  const name = baseName(path)
  if (!isOfficeDocument(name)) throw new Failure('other', 'Not a supported Office document')
  const original = path.replace(/^\/+/, '')
  const token = await lockOriginal(original, name, ask)
  const copy = tempCopyPath(name)
  try {
    await makeTempFolder()
    await copyItem(original, copy)
  } catch (err) {
    if (token) await releaseLock(original, token)
    throw err
  }
  return documentFor(copy, name, original, token, editor)
}

/** A window's document; `readOnly` unless told otherwise when the page holds no lock. */
function documentFor(
  copy: string,
  name: string,
  original: string,
  token: string,
  editor: Editor,
  readOnly = !token,
): WopiData {
  const wopiSrc = wopiSource(copy)
  return {
    filePath: copy,
    fileName: name,
    wopiSrc,
    collaboraEditorUrl: editorUrl({ ...editor, wopiSrc, readOnly }),
    targetDirectory: parentPath(`/${original}`),
    originalFileName: name,
    originalFilePath: original,
    originalLockToken: token,
    readOnly,
  }
}

/** Writes the editor's copy over the original. */
export async function saveBack(doc: WopiData): Promise<void> {
  if (!doc.originalFilePath) throw new Failure('other', 'No original path')
  await fileCopy(serverPath(doc.filePath), serverPath(doc.originalFilePath), { overwrite: true })
}

async function releaseLock(path: string, token: string): Promise<void> {
  try {
    await unlockFileItem(path, token)
  } catch (err) {
    // the server lets the lock expire
    console.warn('[Office] unlock failed:', messageOf(err))
  }
}

/** The window closes: the copy goes, and a lock the page holds on the original is released. */
export async function closeDocument(doc: WopiData): Promise<void> {
  try {
    await removeItem(doc.filePath)
  } catch (err) {
    console.warn('[Office] temporary copy not removed:', messageOf(err))
  }
  if (doc.originalLockToken) await releaseLock(doc.originalFilePath, doc.originalLockToken)
}

/** The name Save As writes: the chosen one, with the original's extension when it lacks it. */
export function saveAsName(chosen: string, original: string): string {
  const extension = extensionOf(original)
  return extension ? withExtension(chosen, `.${extension}`) : chosen
}

/** The lock on a file just written, or "" when it cannot be had (the window still edits it). */
async function lockNew(path: string): Promise<string> {
  try {
    return (await lockFileItem(path)).token
  } catch (err) {
    console.warn('[Office] new file not locked:', messageOf(err))
    return ''
  }
}

/**
 * Save As: the editor's copy is written to `folder`/`name` (an existing file is not replaced),
 * and the window goes on with that file: a new copy for the editor, the old copy removed, the
 * lock moved from the old original to the new file.
 */
export async function saveDocumentAs(
  doc: WopiData,
  folder: string,
  name: string,
  editor: Editor,
): Promise<WopiData> {
  const chosenName = saveAsName(name, doc.originalFileName)
  const chosen = childPath(folder, chosenName).replace(/^\/+/, '')
  await copyItem(doc.filePath, chosen)
  const copy = tempCopyPath(chosenName)
  await copyItem(chosen, copy)
  try {
    await removeItem(doc.filePath)
  } catch (err) {
    console.warn('[Office] temporary copy not removed:', messageOf(err))
  }
  if (doc.originalLockToken) await releaseLock(doc.originalFilePath, doc.originalLockToken)
  return documentFor(copy, chosenName, chosen, await lockNew(chosen), editor, false)
}
