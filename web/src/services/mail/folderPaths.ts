// The kinds of folder paths: server paths, IMAP pseudo-folders, the reserved local prefix, and the
// synthetic nodes of the shared-folder tree.
export const IMAP_PREFIX = '__imap__/'
export const LOCAL_PREFIX = '__local__/'
export const SHARED_ROOT = '$shared$'

export const isImapPath = (path: string): boolean => path.startsWith(IMAP_PREFIX)
export const isLocalPath = (path: string): boolean => path.startsWith(LOCAL_PREFIX)
/** A mailbox of the server account (own or shared), never a synthetic node. */
export const isServerPath = (path: string): boolean =>
  path !== '' && !isImapPath(path) && !isLocalPath(path) && !path.startsWith('$')

export interface ImapPath {
  accountId: string
  mailbox: string
}

/** "__imap__/<accountId>/<mailbox>": the account id up to the next "/", the mailbox after it. */
export function parseImapPath(path: string): ImapPath | null {
  if (!isImapPath(path)) return null
  const rest = path.slice(IMAP_PREFIX.length)
  const slash = rest.indexOf('/')
  if (slash <= 0) return null
  return { accountId: rest.slice(0, slash), mailbox: rest.slice(slash + 1) }
}

export const imapPath = (accountId: string, mailbox: string): string =>
  `${IMAP_PREFIX}${accountId}/${mailbox}`
