// The files of an event: its folder "Event Attachments/<title>" in the organiser's storage, opened
// to the attendees, and the lines the description carries for them (the folder's marker, its
// download link, one line per file link, the guests' drop address).
import {
  attachmentFolderName,
  grantFolderRights,
  makeAttachmentFolder,
  ownFolderPath,
} from '@/services/files/attachmentFolders'
import { getFileAttributes, setShared, setUploadEnabled } from '@/services/files/attributes'
import { getViewerUrl } from '@/services/files/addresses'
import { originOf, probeGatewayHelper } from '@/services/files/gateway'
import { currentVEXMOClient } from '@/protocol/client'
import type { Attendee } from './types'

export const EVENT_FILES_ROOT = 'Event Attachments'
const FOLDER_LINK_PREFIX = '📎 Event files: '
const DROP_PREFIX = '📤 Drop files for this event: '

export const eventFolderName = (title: string): string =>
  attachmentFolderName(title, 'Untitled Event')

/** Makes "Event Attachments/<title>" in the user's storage; answers "~<user>/…". */
export const makeEventFolder = (title: string, user: string): Promise<string> =>
  makeAttachmentFolder(EVENT_FILES_ROOT, eventFolderName(title), user)

/** Every attendee gets "lrw" when uploads are allowed, else "lr"; only on the user's own folder. */
export const grantEventFolderRights = (
  folder: string,
  attendees: readonly Attendee[],
  writable: boolean,
  user: string,
): Promise<void> =>
  grantFolderRights(
    folder,
    attendees.map((a) => a.email),
    writable,
    user,
  )

/** A file offered by a link in the description. */
export interface DownloadLink {
  name: string
  size: number
  path: string
  url: string
}

/** What the description says about an event's files. */
export interface EventFileLines {
  folder: string | null
  writable: boolean
  /** The folder's download link, when one is sent. */
  folderUrl: string | null
  links: readonly DownloadLink[]
  /** The guests' upload address, when guests may upload. */
  dropUrl: string | null
}

/** Whether a description line is one of those the files write (and so are written anew). */
export const isFileLine = (line: string): boolean =>
  /^(?:\[eventfiles:|📎 Event files: |🔗 |📤 )/u.test(line)

/** The description's lines for the files, in the order they are written. */
export function eventFileLines(files: EventFileLines): string[] {
  const lines: string[] = []
  if (files.folder) {
    if (files.folderUrl) lines.push(`${FOLDER_LINK_PREFIX}${files.folderUrl}`)
    lines.push(`[eventfiles:${files.folder}|${files.writable ? 'rw' : 'r'}]`)
  }
  for (const link of files.links) lines.push(`🔗 ${link.name}: ${link.url}`)
  if (files.dropUrl) lines.push(`${DROP_PREFIX}${files.dropUrl}`)
  return lines
}

/** The folder's download link a description carries, else none. */
export function folderUrlOf(description: string | undefined): string | null {
  const line = (description ?? '').split('\n').find((l) => l.startsWith(FOLDER_LINK_PREFIX))
  const url = line?.slice(FOLDER_LINK_PREFIX.length).trim() ?? ''
  return /^https?:\/\//.test(url) ? url : null
}

/** One line for the failures of a batch: none when all went well. */
export function batchFailure(kind: 'upload' | 'link', errors: readonly string[]): string | null {
  if (errors.length === 0) return null
  const what = kind === 'upload' ? 'Could not upload' : 'Could not create link for'
  return `${what} ${errors.length} file(s). First error: ${errors[0]}`
}

/** A public link to one of the user's files. */
export async function fileDownloadLink(file: {
  name: string
  size: number
  path: string
}): Promise<DownloadLink> {
  const { publicUrl } = await setShared(file.path, true, false)
  if (!publicUrl) {
    throw new Error(`${file.name}: no publicUrl returned (session username unavailable?)`)
  }
  return { ...file, url: publicUrl }
}

/** The folder's download link: a new public link, as its viewer address where there is one. */
export async function folderDownloadLink(folder: string, user: string): Promise<string | null> {
  const own = ownFolderPath(folder, user)
  if (!own) return null
  const { key, publicUrl } = await setShared(own, true, true)
  return getViewerUrl(own, key) ?? publicUrl
}

/** Guests' uploads into the user's own folder switched on or off; answers the drop address. */
export async function setGuestUploads(
  folder: string,
  user: string,
  enable: boolean,
): Promise<string | null> {
  const own = ownFolderPath(folder, user)
  if (!own) return null
  return (await setUploadEnabled(own, enable)).uploadUrl
}

/** What the folder's attributes say: the guests' drop address and the folder's link. */
export async function folderSharing(
  folder: string,
  user: string,
): Promise<{ dropUrl: string | null; folderUrl: string | null }> {
  const own = ownFolderPath(folder, user)
  if (!own) return { dropUrl: null, folderUrl: null }
  const attributes = await getFileAttributes(own, true)
  return {
    dropUrl: attributes.isUploadEnabled ? attributes.uploadUrl : null,
    folderUrl: attributes.isShared ? (attributes.viewerUrl ?? attributes.publicUrl) : null,
  }
}

/** Whether the gateway helper runs beside the server the page speaks to. */
export const probeEventGateway = (): Promise<boolean> =>
  probeGatewayHelper(originOf(currentVEXMOClient()?.getBaseUrl()))
