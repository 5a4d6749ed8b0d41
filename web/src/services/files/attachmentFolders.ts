// Folders that hold the files of a task or an event in the organiser's storage
// ("<root>/<name>"): named from a title, made on demand, opened to the participants, listed, and
// filled from the device or from the user's own files.
import { uploadBlob } from '@/services/compose/upload'
import { setACL } from './attributes'
import type { FileItem } from './items'
import { listFiles } from './listing'
import { baseName, childPath, serverPath } from './paths'
import { fileCopy, fileDirCreate, fileStore } from './writing'

/** The folder name for a title: characters a file name cannot hold become "_", an empty title
 * gives `fallback`, and a name of dots alone (which would climb the tree) becomes underscores. */
export function attachmentFolderName(title: string, fallback: string): string {
  const name = (title.trim() || fallback).replace(/[/\\:*?"<>|]/g, '_')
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

/** Makes "<root>/<name>" in the user's storage (a level that exists already is fine) and
 * answers its name as others reach it: "~<user>/<root>/<name>". */
export async function makeAttachmentFolder(
  root: string,
  name: string,
  user: string,
): Promise<string> {
  const relative = `${root}/${name}`
  for (const dir of [`/${root}`, `/${relative}`]) {
    await fileDirCreate(dir).catch((err: unknown) =>
      console.info('[Files] folder not made (it may exist):', dir, err),
    )
  }
  return user ? `~${user}/${relative}` : relative
}

/** Gives every participant "lrw" (uploads allowed) or "lr" on a folder of the user's own;
 * another user's folder is left as its owner set it. */
export async function grantFolderRights(
  folder: string,
  participants: readonly string[],
  writable: boolean,
  user: string,
): Promise<void> {
  const own = ownFolderPath(folder, user)
  if (!own) return
  for (const email of participants) {
    if (email) await setACL(own, email, writable ? 'lrw' : 'lr')
  }
}

/** The files (not folders) of a folder. */
export async function listFolderFiles(folder: string): Promise<FileItem[]> {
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
