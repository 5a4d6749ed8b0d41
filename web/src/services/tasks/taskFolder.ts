// The folder of a task's files in the organiser's storage: "Task Attachments/<summary>", made on
// demand and opened to the task's participants.
import {
  attachmentFolderName,
  grantFolderRights,
  makeAttachmentFolder,
} from '@/services/files/attachmentFolders'
import { TASK_FILES_ROOT } from './taskFiles'
import type { TaskAttendee } from './types'

export const taskFolderName = (summary: string): string =>
  attachmentFolderName(summary, 'Untitled Task')

/** Makes "Task Attachments/<name>" in the user's storage and answers its name as others reach
 * it. */
export const makeTaskFolder = (summary: string, user: string): Promise<string> =>
  makeAttachmentFolder(TASK_FILES_ROOT, taskFolderName(summary), user)

/** Gives every participant "lrw" (uploads allowed) or "lr" on a folder of the user's own. */
export const grantTaskFolderRights = (
  folder: string,
  attendees: readonly TaskAttendee[],
  writable: boolean,
  user: string,
): Promise<void> =>
  grantFolderRights(
    folder,
    attendees.map((a) => a.email),
    writable,
    user,
  )
