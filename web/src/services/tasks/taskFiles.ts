// The files of a task: a folder of the organiser's storage named in the task's description by a
// marker "[taskfiles:<folder>|rw]" (uploads allowed) or "|r]", and a link line for mail readers.

export const TASK_FILES_ROOT = 'Task Attachments'
const LINK_PREFIX = '📎 Task files: '
const MARKER = /\[taskfiles:([^\]|]*)\|(rw|r)\]/g

export interface TaskFilesMarker {
  folder: string
  writable: boolean
}

/**
 * Whether the page may use a task's files folder: "Task Attachments/<name>" of the user's own
 * storage or, as "~<owner>/Task Attachments/<name>", of the user's or the organiser's; a name
 * holding "/" or being "." or ".." is refused. Another user's task could otherwise point the page
 * at any folder of any storage.
 */
export function trustedFolder(folder: string, userName: string, organizer: string): boolean {
  const owners = [userName, organizer.split('@')[0] ?? '', organizer]
    .map((o) => o.toLowerCase())
    .filter(Boolean)
  let rest = folder
  if (folder.startsWith('~')) {
    const slash = folder.indexOf('/')
    if (slash < 0 || !owners.includes(folder.slice(1, slash).toLowerCase())) return false
    rest = folder.slice(slash + 1)
  }
  const prefix = `${TASK_FILES_ROOT}/`
  if (!rest.startsWith(prefix)) return false
  const name = rest.slice(prefix.length)
  return !!name && !name.includes('/') && !name.includes('\\') && name !== '.' && name !== '..'
}

/** The marker of a description, when it names a folder the page may use. */
export function trustedMarker(
  description: string,
  userName: string,
  organizer: string,
): TaskFilesMarker | null {
  const found = [...description.matchAll(MARKER)].at(-1)
  if (!found) return null
  const folder = found[1]!.trim()
  if (!trustedFolder(folder, userName, organizer)) return null
  return { folder, writable: found[2] === 'rw' }
}

/** The description without markers and file link lines. */
export function withoutTaskFileLines(description: string): string {
  return description
    .split('\n')
    .filter((line) => !line.startsWith(LINK_PREFIX))
    .join('\n')
    .replace(MARKER, '')
    .replace(/\s+$/, '')
}

/** The description with the link to the folder (on the server's origin) and the marker. */
export function withTaskFileLines(
  description: string,
  marker: TaskFilesMarker,
  serverOrigin: string,
): string {
  const base = withoutTaskFileLines(description)
  const link = `${serverOrigin}/filebrowser.wzqk?subDir=${encodeURIComponent(marker.folder)}`
  const lines = `${LINK_PREFIX}${link}\n[taskfiles:${marker.folder}|${marker.writable ? 'rw' : 'r'}]`
  return base ? `${base}\n\n${lines}` : lines
}
