// What the event editor writes into a description: the event folder marker, link lines and the
// older storage-file notes. Read for the details panel; markers from other people are checked.

export interface FolderMarker {
  /** "~owner/Event Attachments/<name>". */
  path: string
  writable: boolean
}

export interface DescriptionLink {
  name: string
  url: string
}

export interface FileNote {
  path: string
  name: string
  size: number
}

export interface ReadDescription {
  text: string
  folder: FolderMarker | null
  links: DescriptionLink[]
  files: FileNote[]
}

const FOLDER_MARKER = /\n?\[eventfiles:([^\]|]*)(?:\|(rw|r))?\]/g
const FILE_NOTE = /\n?\[file:([^\]|]*)\|([^\]|]*)\|(\d*)\]/g
const LINK_LINE = /\n?(?:📎|🔗) ([^\n:]+): (https?:\/\/\S+)[^\n]*/gu
const EVENT_FILES = 'Event files'
const FOLDER_ROOT = 'Event Attachments'

const lower = (s: string) => s.trim().toLowerCase()

/**
 * The folder a marker names, when the page may use it: "Event Attachments/<name>" (one level, no
 * "." or ".." segment) in the signed-in user's own storage or the organiser's. Any other marker
 * (another folder, another user's storage) is ignored.
 */
export function trustedFolder(raw: string, user: string, organizer: string): string | null {
  const path = raw.trim()
  let owner = user
  let inner = path
  if (path.startsWith('~')) {
    const slash = path.indexOf('/')
    if (slash < 0) return null
    owner = path.slice(1, slash)
    inner = path.slice(slash + 1)
  }
  const segments = inner.split('/')
  if (segments.length !== 2 || segments[0] !== FOLDER_ROOT) return null
  const name = segments[1] ?? ''
  if (!name || name === '.' || name === '..' || name.includes('\\')) return null
  const allowed = [user, organizer].filter(Boolean).map(lower)
  const ownerName = lower(owner)
  const matches = allowed.some((a) => a === ownerName || a.split('@')[0] === ownerName)
  return matches && owner ? `~${owner}/${FOLDER_ROOT}/${name}` : null
}

/** The description without markers and link lines, and what they named. */
export function readDescription(
  description: string | undefined,
  user: string,
  organizer: string,
): ReadDescription {
  const source = description ?? ''
  let folder: FolderMarker | null = null
  for (const m of source.matchAll(FOLDER_MARKER)) {
    const path = trustedFolder(m[1] ?? '', user, organizer)
    if (path && !folder) folder = { path, writable: m[2] !== 'r' }
  }
  const links = [...source.matchAll(LINK_LINE)]
    .map((m) => ({ name: (m[1] ?? '').trim(), url: m[2] ?? '' }))
    .filter((l) => l.name !== EVENT_FILES)
  const files = [...source.matchAll(FILE_NOTE)].map((m) => ({
    path: m[1] ?? '',
    name: m[2] ?? '',
    size: Number(m[3]) || 0,
  }))
  const text = source
    .replace(FOLDER_MARKER, '')
    .replace(FILE_NOTE, '')
    .replace(LINK_LINE, '')
    .replace(/\n?📤 [^\n]*/gu, '')
    .trim()
  return { text, folder, links, files }
}

/** The address a location opens: its first http(s) address, else none. */
export function locationLink(location: string | undefined): string | null {
  const match = /https?:\/\/[^\s<>"]+/i.exec(location ?? '')
  return match ? match[0] : null
}

const MARKER_LINE = /^(?:\[eventfiles:|\[file:|📎 |🔗 |📤 )/u

/** The lines of a description that are markers or link lines, in their order. */
export const markerLines = (description: string | undefined): string[] =>
  (description ?? '').split('\n').filter((line) => MARKER_LINE.test(line))

/** The user's text followed by the marker lines, each once. */
export function withMarkerLines(text: string, lines: readonly string[]): string {
  const own = text
    .split('\n')
    .filter((line) => !MARKER_LINE.test(line))
    .join('\n')
    .trim()
  return [own, ...new Set(lines)].filter(Boolean).join('\n')
}
