// The page's one error model. A failure is classified once, where it enters the page (a rejection of
// the host, a server's error answer, an HTTP status, the transport), into a `Failure` with a kind;
// its text stays the system's own, unchanged. Code above asks for the kind, never for the text.

export type FailureKind =
  /** The server or the host's peer could not be reached (network, proxy, gateway). */
  | 'connection'
  /** The peer did not answer in time. */
  | 'timedOut'
  /** A secure connection could not be made (certificate, TLS). */
  | 'tls'
  /** The page asked the protocol client for something while no session exists. */
  | 'notConnected'
  /** The server no longer knows the session. */
  | 'sessionLost'
  /** The session was lost and came back: the request may be sent again. */
  | 'sessionRecovered'
  /** The server answered with an HTTP status outside 2xx. */
  | 'httpStatus'
  /** The server does not know the operation. */
  | 'unknownCommand'
  /** The server no longer knows the sync id a folder's changes were asked from. */
  | 'unknownSyncId'
  /** The mailbox is encrypted and its key is locked. */
  | 'encryptedMailbox'
  /** The server holds no unlocked private key for signing or decrypting. */
  | 'noPrivateKey'
  /** A folder handle the server has not opened (any more). */
  | 'folderNotOpened'
  /** A calendar or task list session the server has not opened (any more). */
  | 'calendarNotOpened'
  /** A folder handle that is open already. */
  | 'alreadyOpen'
  /** A file of the storage is locked by someone else. */
  | 'fileLocked'
  /** The lock named does not exist (any more): it expired or was released. */
  | 'lockNotFound'
  | 'alreadyExists'
  | 'notFound'
  /** A mailbox that still holds sub-mailboxes. */
  | 'hasChildren'
  /** The item changed on its server since the page read it: the change was not made. */
  | 'conflict'
  /** The calendar already holds a later version of the invitation's event. */
  | 'newerItem'
  /** The peer refused: access or permission denied. */
  | 'refused'
  /** A native command asked for outside the desktop host. */
  | 'notInHost'
  | 'aborted'
  /** Anything else: the text is all there is. */
  | 'other'

/** A failure of a known kind. Its message is the system's text; `status` an HTTP status, if any. */
export class Failure extends Error {
  readonly kind: FailureKind
  readonly status: number | undefined

  constructor(
    kind: FailureKind,
    message: string,
    options: { status?: number; cause?: unknown } = {},
  ) {
    super(message, options.cause === undefined ? undefined : { cause: options.cause })
    this.kind = kind
    this.status = options.status
  }
}

// The texts of the host, the server and the browser's fetch, in the order they are tried: the
// first match names the kind. The server's own phrases come first; a connection failure often
// quotes its cause ("Failed to connect …: Connection refused"), so the connection rows come before
// the general "refused", "not found" and "already".
const TEXT_KINDS: readonly [RegExp, FailureKind][] = [
  [/^Not running in Ostrane$/, 'notInHost'],
  [/\bnot connected\b/i, 'notConnected'],
  [/^Session recovered — retry request$/, 'sessionRecovered'],
  [/^Session expired\b/, 'sessionLost'],
  [/unknown vexmo command/i, 'unknownCommand'],
  [/unknown mailbox sync ID/, 'unknownSyncId'],
  [/encrypted mailbox/, 'encryptedMailbox'],
  [/no active private key/, 'noPrivateKey'],
  [/folder has not been opened/, 'folderNotOpened'],
  [/calendar has not been opened/, 'calendarNotOpened'],
  [/already (?:been )?opened/, 'alreadyOpen'],
  [/storage file is locked/, 'fileLocked'],
  [/sub-mailboxes exist/, 'hasChildren'],
  [/lock is not found/, 'lockNotFound'],
  [/was changed on the server since it was read/, 'conflict'],
  [/newer iCalendar item already exists/i, 'newerItem'],
  [
    /error sending request|error following redirect|request or response body error|failed to connect|could not connect|couldn't connect|connection (?:refused|reset)|failed to fetch|networkerror|network error|\bload failed|proxy fetch failed|tls\/network error|^http (?:502|503|504)\b|connection (?:closed|lost|is closed)|closed the connection|refused the connection|\bIMAP connect\b/i,
    'connection',
  ],
  [/timed out|timeout/i, 'timedOut'],
  [/tls|ssl|cert/i, 'tls'],
  [/already/, 'alreadyExists'],
  [/no such|not found/i, 'notFound'],
  [/access|permission denied|forbidden/i, 'refused'],
  [/^HTTP \d{3}\b/, 'httpStatus'],
]

/** The kind a raw failure text names. */
export function classifyText(text: string): FailureKind {
  return TEXT_KINDS.find(([pattern]) => pattern.test(text))?.[1] ?? 'other'
}

/** The kind of HTTP status STATUS, as the protocol client meets it. */
export function statusKind(status: number): FailureKind {
  if (status === 404 || status === 550) return 'sessionLost'
  if (status >= 502 && status <= 504) return 'connection'
  return 'httpStatus'
}

function isAbort(err: unknown): boolean {
  return err instanceof DOMException && err.name === 'AbortError'
}

/** The text of any thrown value: its message, the text itself, else FALLBACK. */
export function messageOf(err: unknown, fallback = 'An error occurred'): string {
  if (err instanceof Error) return err.message || fallback
  if (typeof err === 'string') return err || fallback
  if (err && typeof err === 'object' && 'message' in err) {
    const m = (err as { message: unknown }).message
    if (typeof m === 'string') return m || fallback
    if (m !== null && m !== undefined) return String(m)
  }
  return fallback
}

/**
 * The failure ERR is, classified once at the entry that calls this: a `Failure` stays as it is,
 * anything else keeps its text (FALLBACK when it has none) and gets the kind its text names.
 */
export function failureOf(err: unknown, fallback = 'An error occurred'): Failure {
  if (err instanceof Failure) return err
  if (isAbort(err)) return new Failure('aborted', messageOf(err, 'Aborted'), { cause: err })
  const text = messageOf(err, fallback)
  return new Failure(classifyText(text), text, { cause: err })
}

/**
 * The kind of ERR. A text, or an error raised by the page itself rather than at an entry, is read
 * by the same table, so that a store's error text (kept as text) has the kind it came with.
 */
export function kindOf(err: unknown): FailureKind {
  if (err instanceof Failure) return err.kind
  if (isAbort(err)) return 'aborted'
  return classifyText(messageOf(err, ''))
}

/** True when ERR is of one of KINDS. */
export function isKind(err: unknown, ...kinds: FailureKind[]): boolean {
  return kinds.includes(kindOf(err))
}

/** True when ERR tells of a failed connection, not of an answer of the server. */
export function isConnectionLoss(err: unknown): boolean {
  return isKind(err, 'connection', 'timedOut', 'notConnected')
}

/**
 * A rejection handler for work nobody waits for (a cache write, a background step): the failure is
 * logged as a warning under CONTEXT, never swallowed and never thrown on; the promise then gives
 * VALUE (a read's empty answer).
 */
export function logFailure(context: string): (err: unknown) => undefined
export function logFailure<T>(context: string, value: T): (err: unknown) => T
export function logFailure<T>(context: string, value?: T): (err: unknown) => T | undefined {
  return (err) => {
    console.warn(context, messageOf(err))
    return value
  }
}
