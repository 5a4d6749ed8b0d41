// The searchable parts of a stored message: its body text and its attachments.
import { parseMime } from '../mail/mime.mjs'

function leaves(node) {
  return node.parts.length ? node.parts.flatMap(leaves) : [node]
}

const isAttachment = (leaf) => leaf.filename !== '' || leaf.disposition === 'attachment'

const known = new WeakMap()

/** {body, attachments: [{filename, extension, content}]} of a message. */
export function messageText(message) {
  const seen = known.get(message)
  if (seen) return seen
  const all = leaves(parseMime(message.mime))
  const body = all
    .filter((l) => !isAttachment(l) && l.type === 'text')
    .map((l) => (l.subtype === 'html' ? l.text.replace(/<[^>]*>/g, ' ') : l.text))
    .join(' ')
  const attachments = all.filter(isAttachment).map((l) => {
    const filename = l.filename || `part-${l.partId}`
    const dot = filename.lastIndexOf('.')
    return {
      filename,
      extension: dot < 0 ? '' : filename.slice(dot + 1),
      content: l.type === 'text' ? l.text : '',
    }
  })
  const text = { body, attachments }
  known.set(message, text)
  return text
}
