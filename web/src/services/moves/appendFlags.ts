// The flags a message keeps when it is appended to another system: what the user set on it.

/** The system flags every target stores. */
export const APPEND_FLAGS = ['Seen', 'Flagged', 'Answered', 'Draft']
export const FORWARDED_KEYWORD = '$Forwarded'

/**
 * The flags of a moved message for its APPEND: the system flags it has and, for an IMAP target,
 * the forwarded keyword when it was forwarded (the server's own word for that is "Redirected").
 */
export function appendFlags(flags: readonly string[], imapTarget: boolean): string[] {
  const kept = APPEND_FLAGS.filter((f) => flags.includes(f))
  const forwarded = flags.includes(FORWARDED_KEYWORD) || flags.includes('Redirected')
  return imapTarget && forwarded ? [...kept, FORWARDED_KEYWORD] : kept
}
