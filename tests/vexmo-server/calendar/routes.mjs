// "/Session/<id>/MIME/<calendar session>/<item UID>-<part id>-B/<name>": one file of an event in a
// calendar the session opened, its decoded bytes with its type.
import { mailboxRights } from '../mail/acl.mjs'
import { itemOf, partBytes } from './items.mjs'

/** The part's answer, or null for other paths. */
export function calendarPart(session, rest) {
  const m = /^MIME\/(.+)\/(\d+)-([\d.]+)-B\/[^/]*$/.exec(rest)
  if (!m) return null
  const open = session.calendars?.get(decodeURIComponent(m[1]))
  if (!open) return null
  const missing = { status: 404, type: 'text/plain', body: '' }
  if (!mailboxRights(open.owner, open.mailbox, session.user).includes('r'))
    return { status: 403, type: 'text/plain', body: 'access denied' }
  const message = open.mailbox.messages.get(Number(m[2]))
  const part = message && itemOf(message)?.files.find((p) => p.partId === m[3])
  if (!part) return missing
  return { status: 200, type: `${part.type}/${part.subtype}`, body: partBytes(part) }
}
