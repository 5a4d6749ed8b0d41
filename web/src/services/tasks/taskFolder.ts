// The folder of a task's files in the organiser's storage: made on demand, opened to the task's
// participants, listed, and filled from the device or from the user's own files.
import { uploadBlob } from '@/services/compose/upload'
import { setACL } from '@/services/files/attributes'
import type { FileItem } from '@/services/files/items'
import { listFiles } from '@/services/files/listing'
import { baseName, childPath, serverPath } from '@/services/files/paths'
import { fileCopy, fileDirCreate, fileStore } from '@/services/files/writing'
import { TASK_FILES_ROOT } from './taskFiles'
import type { TaskAttendee } from './types'

/** The folder name for a task's summary: characters a file name cannot hold become "_", and a
 * name of dots alone (which would climb the tree) becomes underscores. */
export function taskFolderName(summary: string): string {
  const name = (summary.trim() || 'Untitled Task').replace(/[/\\:*?"<>|]/g, '_')
  return /^\.+$/.test(name) ? name.replace(/\./g, '_') : name
}

/** The user's own path of a folder named "~<user>/…", "/…" or relative; null for another
 * user's storage. */
export function ownFolderPath(folder: string, user: string): string | null {
  if (!folder.startsWith('~')) return serverPath(folder)
  const slash = folder.indexOf('/')
  if (slash < 0) return null
  const owner = folder.slice(1, slash).toLowerCase()
  const me = user.toLowerCase()
  return owner === me || owner === me.split('@')[0] ? folder.slice(slash) : null
}

/** Makes "Task Attachments/<name>" in the user's storage (a level that exists already is
 * fine) and answers its name as others reach it. */
export async function makeTaskFolder(summary: string, user: string): Promise<string> {
  const relative = `${TASK_FILES_ROOT}/${taskFolderName(summary)}`
  for (const dir of [`/${TASK_FILES_ROOT}`, `/${relative}`]) {
    await fileDirCreate(dir).catch((err: unknown) =>
      console.info('[Tasks] folder not made (it may exist):', dir, err),
    )
  }
  return user ? `~${user}/${relative}` : relative
}

/** Gives every participant "lrw" (uploads allowed) or "lr" on a folder of the user's own;
 * another user's folder is left as its owner set it. */
export async function grantTaskFolderRights(
  folder: string,
  attendees: readonly TaskAttendee[],
  writable: boolean,
  user: string,
): Promise<void> {
  const own = ownFolderPath(folder, user)
  if (!own) return
  for (const a of attendees) {
    if (a.email) await setACL(own, a.email, writable ? 'lrw' : 'lr')
  }
}

/** The files (not folders) of a task's folder. */
export async function listTaskFiles(folder: string): Promise<FileItem[]> {
  return (await listFiles(folder)).filter((item) => !item.isDirectory)
}

/** Uploads a file of the device and stores it in the folder, replacing one of the same name. */
export async function addDeviceFile(folder: string, file: File): Promise<void> {
  const uploadId = await uploadBlob(file, file.name)
  await fileStore(uploadId, childPath(serverPath(folder), file.name), { overwrite: true })
}

/** Copies one of the user's files into the folder, replacing one of the same name. */
export async function copyOwnFile(path: string, folder: string): Promise<void> {
  await fileCopy(serverPath(path), childPath(serverPath(folder), baseName(path)), {
    overwrite: true,
  })
}
