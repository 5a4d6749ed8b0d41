// The event editor's files: the event's folder (made once per dialog, opened to the attendees),
// files sent with the invitation, download links, and the guests' upload address. Failures land
// in `error` and never stop the save.
import { reactive } from 'vue'
import { messageOf } from '@/bridge/failure'
import { readDescription } from '@/services/calendar/descriptionMarkers'
import {
  batchFailure,
  eventFileLines,
  fileDownloadLink,
  folderDownloadLink,
  folderSharing,
  folderUrlOf,
  grantEventFolderRights,
  makeEventFolder,
  probeEventGateway,
  setGuestUploads,
  type DownloadLink,
} from '@/services/calendar/eventFiles'
import type { AttachmentRef, Attendee, CalendarEvent, StoragePath } from '@/services/calendar/types'
import { uploadBlob } from '@/services/compose/upload'
import {
  addDeviceFile,
  copyOwnFile,
  listFolderFiles,
  ownFolderPath,
} from '@/services/files/attachmentFolders'
import type { FileItem } from '@/services/files/items'
import { t } from '@/texts/i18n'

export interface UploadedAttachment {
  id: string
  name: string
  size: number
}

/** What the editor knows of the event it saves: its title, attendees and the signed-in user. */
export interface EventFilesContext {
  title: () => string
  attendees: () => readonly Attendee[]
  user: () => string
}

/** The event fields and description lines the files add on saving. */
export interface SavedFiles {
  lines: string[]
  fields: Pick<
    CalendarEvent,
    'attachmentUploadIds' | 'attachmentStoragePaths' | 'existingAttachmentRefs'
  >
}

export function useEventFiles(context: EventFilesContext) {
  const state = reactive({
    folder: null as string | null,
    writable: true,
    folderFiles: [] as FileItem[],
    storageAttachments: [] as StoragePath[],
    uploads: [] as UploadedAttachment[],
    existing: [] as AttachmentRef[],
    links: [] as DownloadLink[],
    folderLinkOn: false,
    folderUrl: '',
    guestUploads: false,
    dropUrl: '',
    gatewayHelper: false,
    /** Whether the stored event's files were read (a new event has none to read). */
    loaded: false,
    busy: false,
    error: '',
  })

  /** The gateway helper decides whether guest uploads are offered; asked once per dialog. */
  function probeGateway(): void {
    void probeEventGateway().then((present) => (state.gatewayHelper = present))
  }

  async function listFolder(): Promise<void> {
    if (!state.folder) return
    try {
      state.folderFiles = await listFolderFiles(state.folder)
    } catch (err) {
      console.error('[EventModal] Failed to list event folder:', messageOf(err, ''))
    }
  }

  /** Takes over what a stored event has: its folder, links, guest uploads and attachments. */
  async function loadEvent(full: CalendarEvent): Promise<void> {
    const user = context.user()
    state.loaded = true
    const read = readDescription(full.description, user, full.organizer?.contact ?? '')
    state.folder = read.folder?.path ?? null
    state.writable = read.folder?.writable ?? true
    state.links = read.links.map((l) => ({ name: l.name, url: l.url, size: 0, path: '' }))
    const folderUrl = folderUrlOf(full.description)
    state.folderLinkOn = folderUrl !== null
    state.folderUrl = folderUrl ?? ''
    state.existing = (full.attachments ?? [])
      .filter((a) => a.partId)
      .map((a) => ({
        mailbox: full.mailbox ?? '',
        uid: full.itemUID ?? '',
        partId: a.partId,
        name: a.name,
      }))
    if (!state.folder) return
    await listFolder()
    if (!ownFolderPath(state.folder, user)) return
    try {
      const sharing = await folderSharing(state.folder, user)
      state.guestUploads = sharing.dropUrl !== null
      state.dropUrl = sharing.dropUrl ?? ''
      if (!state.folderUrl && sharing.folderUrl) state.folderUrl = sharing.folderUrl
    } catch (err) {
      console.error('[EventModal] Failed to read the event folder:', messageOf(err, ''))
    }
  }

  /** The event's folder: the one it has, else "Event Attachments/<title>", made now. */
  async function ensureFolder(): Promise<string> {
    if (!state.folder) state.folder = await makeEventFolder(context.title(), context.user())
    return state.folder
  }

  async function grantRights(): Promise<void> {
    if (!state.folder) return
    await grantEventFolderRights(
      state.folder,
      context.attendees(),
      state.writable,
      context.user(),
    ).catch((err: unknown) =>
      console.error('[EventModal] Event folder rights failed:', messageOf(err, '')),
    )
  }

  /** Runs one file operation at a time; a failure is shown, the dialog stays usable. */
  async function run(work: () => Promise<void>): Promise<void> {
    if (state.busy) return
    state.busy = true
    state.error = ''
    try {
      await work()
    } catch (err) {
      state.error = `Unexpected error: ${messageOf(err)}`
    } finally {
      state.busy = false
    }
  }

  /** Files of the device into the event's folder. */
  const addToFolder = (files: readonly File[]) =>
    run(async () => {
      const folder = await ensureFolder()
      await grantRights()
      for (const file of files) {
        await addDeviceFile(folder, file).catch((err: unknown) =>
          console.error('[EventModal] File upload failed:', messageOf(err, '')),
        )
      }
      await listFolder()
    })

  /** One of the user's files copied into the event's folder. */
  const copyToFolder = (file: FileItem) =>
    run(async () => {
      const folder = await ensureFolder()
      await grantRights()
      await copyOwnFile(file.path, folder).catch((err: unknown) =>
        console.error('[EventModal] File copy failed:', messageOf(err, '')),
      )
      await listFolder()
    })

  /** One of the user's files sent with the invitation. */
  function attachStorageFile(file: FileItem): void {
    if (state.storageAttachments.some((a) => a.path === file.path)) return
    state.storageAttachments.push({ path: file.path, name: file.name, size: file.size })
  }

  /** Takes a file back out of what is sent (an attachment, an upload or a link). */
  function drop(item: object): void {
    state.existing = state.existing.filter((x) => x !== item)
    state.storageAttachments = state.storageAttachments.filter((x) => x !== item)
    state.uploads = state.uploads.filter((x) => x !== item)
    state.links = state.links.filter((x) => x !== item)
  }

  const setWritable = (on: boolean) => (state.writable = on)
  const setFolderLink = (on: boolean) => (state.folderLinkOn = on)

  /** Files of the device sent with the invitation. */
  const attachDeviceFiles = (files: readonly File[]) =>
    run(async () => {
      const errors: string[] = []
      for (const file of files) {
        try {
          state.uploads.push({
            id: await uploadBlob(file, file.name),
            name: file.name,
            size: file.size,
          })
        } catch (err) {
          errors.push(messageOf(err))
        }
      }
      state.error = batchFailure('upload', errors) ?? ''
    })

  /** A public download link to one of the user's files, sent in the description. */
  const linkFile = (file: FileItem) =>
    run(async () => {
      if (state.links.some((l) => l.path === file.path)) return
      try {
        state.links.push(await fileDownloadLink(file))
      } catch (err) {
        state.error = batchFailure('link', [messageOf(err)]) ?? ''
      }
    })

  /** Guests' uploads switched on (the folder made first) or off. */
  const switchGuestUploads = (on: boolean) =>
    run(async () => {
      try {
        if (!on) {
          if (state.folder) await setGuestUploads(state.folder, context.user(), false)
          state.guestUploads = false
          state.dropUrl = ''
          return
        }
        const folder = await ensureFolder()
        const url = await setGuestUploads(folder, context.user(), true)
        if (!url) {
          state.error = t('calendar.guestUploadsNoUrl')
          return
        }
        state.guestUploads = true
        state.dropUrl = url
      } catch (err) {
        state.guestUploads = !on
        state.error = t('calendar.guestUploadsFailed', [messageOf(err)])
      }
    })

  /**
   * Before the event is saved: the folder made or reused when there is anything to share,
   * the attendees' rights set again, the folder's link made when asked for; answers the
   * description lines and the attachment fields.
   */
  async function prepareSave(): Promise<SavedFiles> {
    const needsFolder =
      context.attendees().length > 0 || state.folderFiles.length > 0 || state.folder !== null
    if (needsFolder) {
      try {
        await ensureFolder()
        await grantRights()
      } catch (err) {
        console.error('[EventModal] Event folder failed:', messageOf(err, ''))
      }
    }
    let folderUrl = state.folderLinkOn ? state.folderUrl : ''
    if (state.folderLinkOn && !folderUrl && state.folder) {
      folderUrl =
        (await folderDownloadLink(state.folder, context.user()).catch((err: unknown) => {
          console.error('[EventModal] Event folder link failed:', messageOf(err, ''))
          return null
        })) ?? ''
      state.folderUrl = folderUrl
    }
    const lines = eventFileLines({
      folder: state.folder,
      writable: state.writable,
      folderUrl: folderUrl || null,
      links: state.links,
      dropUrl: state.guestUploads && state.dropUrl ? state.dropUrl : null,
    })
    const fields: SavedFiles['fields'] = {}
    if (state.uploads.length) fields.attachmentUploadIds = state.uploads.map((u) => u.id)
    if (state.storageAttachments.length) {
      fields.attachmentStoragePaths = state.storageAttachments.map((a) => ({ ...a }))
    }
    if (state.existing.length) fields.existingAttachmentRefs = state.existing.map((r) => ({ ...r }))
    return { lines, fields }
  }

  return {
    state,
    probeGateway,
    loadEvent,
    addToFolder,
    copyToFolder,
    attachStorageFile,
    attachDeviceFiles,
    drop,
    setWritable,
    setFolderLink,
    linkFile,
    switchGuestUploads,
    prepareSave,
  }
}

export type EventFiles = ReturnType<typeof useEventFiles>
