// Contact items: a card stored as a message of a contact mailbox, so that every folder and
// message request serves it. The headers carry the summary (Subject, To, X-Telnum,
// Organization); the body is the card as it was written: the XML element as
// "application/vcard+xml" (the read answer carries it as that element) or the vCard text as
// "text/directory" (the read answer carries the text).
import { DOMAIN, appendMessage, nextMessageId } from '../mail/store.mjs'
import { header, parseMime } from '../mail/mime.mjs'
import { emptyRecord, readCard, summaryOf } from './card.mjs'

export const CONTACT_CLASS = 'IPF.Contact'
const XML_TYPE = 'application/vcard+xml'

const oneLine = (value) => String(value).replace(/[\r\n]+/g, ' ')

/** The MIME text of a card item. */
export function cardMime(world, owner, body, xml) {
  const summary = summaryOf(readCard(body, xml))
  const lines = [
    `From: ${owner.name}@${DOMAIN}`,
    `To: ${oneLine(summary.to)}`,
    `Subject: ${oneLine(summary.subject)}`,
    ...(summary.telnum ? [`X-Telnum: ${oneLine(summary.telnum)}`] : []),
    ...(summary.organization ? [`Organization: ${oneLine(summary.organization)}`] : []),
    `Date: ${new Date().toUTCString()}`,
    `Message-ID: <${nextMessageId(world)}>`,
    'MIME-Version: 1.0',
    `Content-Type: ${xml ? XML_TYPE : 'text/directory; profile=vCard'}; charset=utf-8`,
    '',
    body,
  ]
  return lines.join('\r\n')
}

/** Stores a card in a mailbox; answers the message. */
export function appendCard(world, owner, mailbox, body, { xml, flags = [] }) {
  return appendMessage(world, owner, mailbox, { mime: cardMime(world, owner, body, xml), flags })
}

/** The card of a stored item: {body, xml}, or null for an item that holds none. */
export function cardOf(message) {
  const root = parseMime(message.mime)
  const type = header(root.headers, 'Content-Type').split(';')[0].trim().toLowerCase()
  if (type === XML_TYPE) return { body: root.text, xml: true }
  if (type === 'text/directory' || type === 'text/vcard') return { body: root.text, xml: false }
  return null
}

/** The index record of an item: its card's, or what its summary says. */
export function recordOf(message) {
  const card = cardOf(message)
  if (card) {
    try {
      return readCard(card.body, card.xml)
    } catch {
      // a card stored raw (`messageAppend`) that does not parse is indexed by its summary
    }
  }
  const f = message.fields
  const group = f.to === 'GROUP'
  return {
    ...emptyRecord(),
    type: group ? 'group' : 'person',
    fullName: f.subject,
    emails: group || !f.to ? [] : [f.to],
    phones: f.telnum ? [f.telnum] : [],
    organization: f.organization,
  }
}
