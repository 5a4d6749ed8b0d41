// Writing to the storage: folders, removals, copies and moves, uploads and new documents.
import { bytesToBase64 } from '@/bridge/base64'
import { host } from '@/bridge/host'
import { messageOf } from '@/bridge/failure'
import { processSkinFileRead } from '@/engine/facade'
import { serverPath } from './paths'
import { fileRequest } from './wire'

export interface FileWriteOptions {
  type?: string
  position?: number | 'new' | 'end'
  append?: boolean
  encoding?: string
  mimeType?: string
}

/** The raw write: the attributes as given, `body` as the request's content. */
export const fileWrite = (path: string, body: string, options: FileWriteOptions = {}) =>
  fileRequest('fileWrite', {
    fileName: path,
    type: options.type,
    position: options.position === undefined ? undefined : String(options.position),
    append: options.append ? 'yes' : undefined,
    encoding: options.encoding,
    mimeType: options.mimeType,
    body,
  })

const overwriteAttr = (overwrite?: boolean) => (overwrite ? 'yes' : undefined)

export const fileCopy = (from: string, to: string, options: { overwrite?: boolean } = {}) =>
  fileRequest('fileCopy', {
    fileName: from,
    newName: to,
    overwrite: overwriteAttr(options.overwrite),
  })
export const fileRename = (from: string, to: string, options: { overwrite?: boolean } = {}) =>
  fileRequest('fileRename', {
    fileName: from,
    newName: to,
    overwrite: overwriteAttr(options.overwrite),
  })
export const fileRemove = (path: string) => fileRequest('fileRemove', { fileName: path })
export const fileDirCreate = (path: string) => fileRequest('fileDirCreate', { fileName: path })
export const fileDirRemove = (path: string) => fileRequest('fileDirRemove', { fileName: path })
export const fileDirRename = (from: string, to: string) =>
  fileRequest('fileDirRename', { fileName: from, newName: to })

export const createDirectory = (path: string) => fileDirCreate(serverPath(path))
export const removeItem = (path: string) => fileRemove(serverPath(path))
export const renameItem = (from: string, to: string) => fileRename(serverPath(from), serverPath(to))
export const copyItem = (from: string, to: string) => fileCopy(serverPath(from), serverPath(to))

/** Moves an upload of the session's upload area into the storage. */
export const fileStore = (uploadId: string, path: string, options: { overwrite?: boolean } = {}) =>
  fileRequest('fileStore', {
    uploadID: uploadId,
    fileName: path,
    overwrite: overwriteAttr(options.overwrite),
  })

export const clearUploaded = (uploadId?: string) =>
  fileRequest('clearUploaded', { uploadID: uploadId })

/** A new file at `path` holding the bytes given as base64 (an existing file is not replaced). */
export const writeNewFile = (path: string, base64: string) =>
  fileWrite(serverPath(path), `<base64>${base64}</base64>`, { type: 'binary', position: 'new' })

type Progress = (percent: number) => void

function readBytes(file: Blob, onProgress?: Progress): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader()
    reader.onprogress = (e) => {
      if (e.lengthComputable && e.total > 0) onProgress?.(Math.round((e.loaded / e.total) * 100))
    }
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer))
    reader.onerror = () => reject(new Error('Failed to read file'))
    reader.readAsArrayBuffer(file)
  })
}

/** Uploads a chosen file as a new file at `path`. */
export async function uploadFile(path: string, file: Blob, onProgress?: Progress): Promise<void> {
  const bytes = await readBytes(file, onProgress)
  await writeNewFile(path, bytesToBase64(bytes))
  onProgress?.(100)
}

/** Stores the file behind a URL of the server (a message part) as a new file at `path`. */
export async function saveAttachmentToFiles(
  url: string,
  path: string,
  onProgress?: Progress,
): Promise<void> {
  onProgress?.(10)
  let base64: string
  try {
    base64 = await host().fetchBase64(url)
  } catch (err) {
    throw new Error(`Failed to fetch attachment: ${messageOf(err)}`, { cause: err })
  }
  onProgress?.(70)
  await writeNewFile(path, base64)
  onProgress?.(100)
}

export const DOCUMENT_TEMPLATES = {
  document: 'documenttemplate_text.docx',
  spreadsheet: 'documenttemplate_spreadsheet.xlsx',
  presentation: 'documenttemplate_presentation.pptx',
} as const

/** A new file at `path` with the bytes of one of the skin's templates. */
export async function createDocumentFromTemplate(template: string, path: string): Promise<void> {
  const answer = await fileRequest('skinFileRead', {
    fileName: template,
    type: 'binary',
    skinName: 'zelvo',
  })
  const base64 = processSkinFileRead<{ content?: string }>(answer).content ?? ''
  if (!base64) throw new Error(`Template not found: ${template}`)
  await writeNewFile(path, base64)
}
