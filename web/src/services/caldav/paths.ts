// The pseudo-folder paths of the native calendars and address books:
// "__caldav__/<accountId>/<calendarId>" and "__carddav__/<accountId>/<encoded book id>". A
// calendar id is a collection URL and may hold "/" itself: only the first "/" after the account id
// separates. A book id is carried as base64url of its UTF-8 bytes without padding; a book is found
// by comparing encodings, never by decoding.
export const CALDAV_PREFIX = '__caldav__/'
export const CARDDAV_PREFIX = '__carddav__/'

export const isCaldavPath = (path: string | null | undefined): path is string =>
  typeof path === 'string' && path.startsWith(CALDAV_PREFIX)
export const isCarddavPath = (path: string | null | undefined): path is string =>
  typeof path === 'string' && path.startsWith(CARDDAV_PREFIX)

export const caldavPath = (accountId: string, calendarId: string): string =>
  `${CALDAV_PREFIX}${accountId}/${calendarId}`

export interface CaldavPath {
  accountId: string
  calendarId: string
}

function split(path: string, prefix: string): [string, string] | null {
  if (!path.startsWith(prefix)) return null
  const rest = path.slice(prefix.length)
  const slash = rest.indexOf('/')
  if (slash <= 0 || slash === rest.length - 1) return null
  return [rest.slice(0, slash), rest.slice(slash + 1)]
}

/** The account and calendar of a calendar path; null for any other path. */
export function parseCaldavPath(path: string): CaldavPath | null {
  const parts = split(path, CALDAV_PREFIX)
  return parts && { accountId: parts[0], calendarId: parts[1] }
}

/** A book id as it is carried in a path: base64url of its UTF-8 bytes, without "=". */
export function encodeBookId(bookId: string): string {
  let binary = ''
  for (const byte of new TextEncoder().encode(bookId)) binary += String.fromCharCode(byte)
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '')
}

export const carddavPath = (accountId: string, bookId: string): string =>
  `${CARDDAV_PREFIX}${accountId}/${encodeBookId(bookId)}`

export interface CarddavPath {
  accountId: string
  encodedBookId: string
}

/** The account and encoded book id of an address-book path; null for any other path. */
export function parseCarddavPath(path: string): CarddavPath | null {
  const parts = split(path, CARDDAV_PREFIX)
  return parts && { accountId: parts[0], encodedBookId: parts[1] }
}

/** The book among the account's known books whose id encodes to `encodedBookId`. */
export function findBook<B extends { id: string }>(books: B[], encodedBookId: string): B | null {
  return books.find((book) => encodeBookId(book.id) === encodedBookId) ?? null
}
