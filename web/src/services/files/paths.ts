// The rules of the file storage that need no server: path forms, the lock owner, rights texts and
// presets, file names and sizes, and the compact date-time form of lock times.

/** The path as the server takes it: "~owner/…" and "/…" as they are, anything else under "/". */
export function serverPath(path: string): string {
  return path.startsWith('/') || path.startsWith('~') ? path : `/${path}`
}

/** The `directory` of a listing: none for the root, "~owner/…" as it is, else with a leading "/". */
export function listingDirectory(dir: string): string | undefined {
  if (dir === '/' || dir === '') return undefined
  return serverPath(dir)
}

/** The path of an entry named `name` inside `dir` ("/" + name in the root). */
export function childPath(dir: string, name: string): string {
  return dir === '/' || dir === '' ? `/${name}` : `${dir.replace(/\/+$/, '')}/${name}`
}

/** The folder holding `path` ("/" for an entry of the root). */
export function parentPath(path: string): string {
  const cut = path.lastIndexOf('/')
  return cut <= 0 ? '/' : path.slice(0, cut)
}

/** The last segment of a path. */
export function baseName(path: string): string {
  return path.replace(/\/+$/, '').split('/').pop() ?? ''
}

/** The lock owner: the user name, with "@" and the domain (else the page's host) when it has none. */
export function lockOwnerOf(userName: string, domain: string): string {
  return userName.includes('@') ? userName : `${userName}@${domain}`
}

/** "None", or the rights it grants ("Read", "Write", "Admin") joined, else "Custom". */
export function formatRightsStr(rights: string): string {
  if (!rights) return 'None'
  const names: string[] = []
  if (rights.includes('r')) names.push('Read')
  if (rights.includes('w')) names.push('Write')
  if (rights.includes('a')) names.push('Admin')
  return names.length > 0 ? names.join(', ') : 'Custom'
}

export type RightsPreset = 'l' | 'lr' | 'lrw' | 'lrwda' | 'custom'
export const RIGHTS_PRESETS: readonly Exclude<RightsPreset, 'custom'>[] = [
  'l',
  'lr',
  'lrw',
  'lrwda',
]

const sameLetters = (rights: string, letters: string): boolean =>
  rights.length === letters.length && [...letters].every((c) => rights.includes(c))

/** The preset an access entry's rights stand for, in any order of the letters. */
export function presetOfRights(rights: string): RightsPreset {
  if (rights === 'l') return 'l'
  if (sameLetters(rights, 'lr')) return 'lr'
  if (sameLetters(rights, 'lrw')) return 'lrw'
  if ([...'lrwda'].every((c) => rights.includes(c))) return 'lrwda'
  return 'custom'
}

/** `name` with `extension` (".xlsx") appended unless it already ends with it, in any case. */
export function withExtension(name: string, extension: string): string {
  return name.toLowerCase().endsWith(extension.toLowerCase()) ? name : `${name}${extension}`
}

/** The extension after the last dot, in lower case ("" when there is none). */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.')
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase()
}

const OFFICE = new Set(
  'doc docx docm dot dotm dotx odt rtf xls xlsx xlsm xlt xltm xltx ods csv ppt pptx pptm pot potm potx odp'.split(
    ' ',
  ),
)
const VIEWABLE = new Set(
  'jpg jpeg png gif webp svg bmp pdf txt html htm css js json xml'.split(' '),
)
const IMAGE = new Set('jpg jpeg png gif webp svg bmp ico tiff tif'.split(' '))

export const isOfficeDocument = (name: string): boolean => OFFICE.has(extensionOf(name))
export const isBrowserViewable = (name: string): boolean => VIEWABLE.has(extensionOf(name))
export const isImageFile = (name: string): boolean => IMAGE.has(extensionOf(name))

const UNITS = ['B', 'KB', 'MB', 'GB', 'TB']

/** A size with the unit by powers of 1024: whole bytes and KB, one decimal from MB up. */
export function formatSize(bytes: number): string {
  if (!bytes || bytes <= 0) return '0 B'
  let unit = 0
  let value = bytes
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024
    unit += 1
  }
  return unit >= 2 ? `${value.toFixed(1)} ${UNITS[unit]}` : `${Math.round(value)} ${UNITS[unit]}`
}

const two = (n: number): string => String(n).padStart(2, '0')

/** The local compact date-time form "YYYYMMDDTHHMMSS" of an instant. */
export function compactLocal(ms: number): string {
  const d = new Date(ms)
  return (
    `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}` +
    `T${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}`
  )
}

/** Reads a compact date-time ("Z" at the end: UTC, else local time); null when it is not one. */
export function parseCompact(text: string): number | null {
  const m = /^(\d{4})(\d{2})(\d{2})(?:T(\d{2})(\d{2})(\d{2}))?(Z?)$/.exec(text.trim())
  if (!m) return null
  const parts = m.slice(1, 7).map((p) => Number(p ?? 0)) as [
    number,
    number,
    number,
    number,
    number,
    number,
  ]
  const [y, mo, d, h, mi, s] = parts
  return m[7] === 'Z'
    ? Date.UTC(y, mo - 1, d, h, mi, s)
    : new Date(y, mo - 1, d, h, mi, s).getTime()
}

/** Eight random characters of A-Z, a-z and 0-9: the access password of a new public link. */
export function newAccessPassword(): string {
  const letters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789'
  const out: string[] = []
  // draws above the largest multiple of 62 are dropped so that every character is equally likely
  while (out.length < 8) {
    for (const byte of crypto.getRandomValues(new Uint8Array(16))) {
      if (byte < 248 && out.length < 8) out.push(letters[byte % 62] as string)
    }
  }
  return out.join('')
}

const MIME_TYPES: Record<string, string> = {
  pdf: 'application/pdf',
  txt: 'text/plain',
  html: 'text/html',
  htm: 'text/html',
  css: 'text/css',
  js: 'text/javascript',
  json: 'application/json',
  xml: 'application/xml',
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  webp: 'image/webp',
  svg: 'image/svg+xml',
  bmp: 'image/bmp',
  docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  xlsx: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
  pptx: 'application/vnd.openxmlformats-officedocument.presentationml.presentation',
  odt: 'application/vnd.oasis.opendocument.text',
  ods: 'application/vnd.oasis.opendocument.spreadsheet',
  odp: 'application/vnd.oasis.opendocument.presentation',
  zip: 'application/zip',
}

/** The MIME type of a file name's extension ("application/octet-stream" when unknown). */
export const mimeTypeOf = (name: string): string =>
  MIME_TYPES[extensionOf(name)] ?? 'application/octet-stream'

const SHADES: [RegExp, string][] = [
  [/^pdf$/, '#E05252'],
  [/^(doc|docx|docm|dot|dotm|dotx|odt|rtf)$/, '#3B7CC0'],
  [/^(xls|xlsx|xlsm|xlt|xltm|xltx|ods|csv)$/, '#43A047'],
  [/^(ppt|pptx|pptm|pot|potm|potx|odp)$/, '#FB8C00'],
  [/^(zip|rar|7z|tar|gz|bz2|xz)$/, '#8D6E63'],
  [/^(mp3|wav|ogg|flac|m4a)$/, '#AB47BC'],
  [/^(mp4|mkv|avi|mov|webm)$/, '#EC407A'],
  [/^(jpg|jpeg|png|gif|webp|svg|bmp|ico|tiff|tif)$/, '#26A69A'],
  [/^(js|ts|json|xml|html|htm|css|c|cpp|h|py|sh)$/, '#5C6BC0'],
]

/** The icon colour of a file name (the middle of its family's three shades). */
export const iconColourOf = (name: string): string =>
  SHADES.find(([pattern]) => pattern.test(extensionOf(name)))?.[1] ?? '#8E8E8E'
