// Delivery of submitted messages to the local users they name; the Bcc header names blind
// recipients and is removed from every delivered copy.
import { addresses, header, parseMime } from './mime.mjs'
import { DOMAIN, appendMessage, mailOf } from './store.mjs'
import { announce } from './ops.mjs'

function withoutBcc(mime) {
  const split = /\r?\n\r?\n/.exec(mime)
  const head = split ? mime.slice(0, split.index) : mime
  const rest = split ? mime.slice(split.index) : ''
  const lines = head.split(/\r?\n/)
  const kept = []
  let skipping = false
  for (const line of lines) {
    if (/^[ \t]/.test(line) && skipping) continue
    skipping = /^bcc:/i.test(line)
    if (!skipping) kept.push(line)
  }
  return kept.join('\r\n') + rest
}

/** Delivers a MIME text to the INBOX of every local recipient (or of `to` when given). */
export function deliverSubmitted(world, sender, mime, to = null) {
  const root = parseMime(mime)
  const recipients =
    to ?? ['To', 'Cc', 'Bcc'].flatMap((h) => addresses(header(root.headers, h)).map((a) => a.email))
  const copy = withoutBcc(mime)
  const delivered = []
  for (const address of new Set(recipients)) {
    const [local, domain] = address.toLowerCase().split('@')
    const user = domain === DOMAIN ? world.users.get(local) : null
    if (!user) continue
    const inbox = mailOf(world, user).mailboxes.get('INBOX')
    const message = appendMessage(world, user, inbox, { mime: copy })
    announce(world, user, inbox, { mode: 'added', message })
    delivered.push(user.name)
  }
  world.mailSubmissions ??= []
  world.mailSubmissions.push({
    sender: sender.name,
    recipients: [...recipients],
    delivered,
    mime: copy,
  })
  return delivered
}
