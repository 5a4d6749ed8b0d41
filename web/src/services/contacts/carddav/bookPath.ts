// The pseudo-folder of a CardDAV address book: "__carddav__/<accountId>/<encoded book id>", the
// encoded id being the book id's UTF-8 bytes in base64url without padding. A book is found again
// by comparing encodings, never by decoding.

export const CARDDAV_PREFIX = '__carddav__/'

export const isBookPath = (path: string | null | undefined): path is string =>
  !!path && path.startsWith(CARDDAV_PREFIX)

export function encodeBookId(id: string): string {
  let binary = ''
  for (const byte of new TextEncoder().encode(id)) binary += String.fromCharCode(byte)
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '')
}

export const bookPath = (accountId: string, bookId: string): string =>
  `${CARDDAV_PREFIX}${accountId}/${encodeBookId(bookId)}`

/** The account id and encoded book id of PATH: split at the first "/" after the prefix. */
export function splitBookPath(path: string): { accountId: string; encoded: string } | null {
  if (!isBookPath(path)) return null
  const rest = path.slice(CARDDAV_PREFIX.length)
  const slash = rest.indexOf('/')
  if (slash <= 0) return null
  return { accountId: rest.slice(0, slash), encoded: rest.slice(slash + 1) }
}

/** The book of BOOKS that PATH names, by its encoded id. */
export function findBook<B extends { id: string }>(books: B[], encoded: string): B | undefined {
  return books.find((b) => encodeBookId(b.id) === encoded)
}
