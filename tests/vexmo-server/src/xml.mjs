// XML reading and writing for the protocol's documents.
import { DOMParser, XMLSerializer } from '@xmldom/xmldom'

export function esc(text) {
  return String(text)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&apos;')
}

/** An element: tag, attributes (object, undefined left out) and raw inner XML. */
export function el(tag, attrs = {}, inner = '') {
  let out = `<${tag}`
  for (const [name, value] of Object.entries(attrs)) {
    if (value !== undefined && value !== null) out += ` ${name}="${esc(value)}"`
  }
  return inner === '' ? `${out}/>` : `${out}>${inner}</${tag}>`
}

/** Parses a document; throws with the parser's complaint on malformed XML. */
export function parse(text) {
  const errors = []
  const doc = new DOMParser({
    onError: (level, message) => {
      if (level !== 'warning') errors.push(message)
    },
  }).parseFromString(text, 'text/xml')
  if (errors.length > 0 || !doc.documentElement) {
    throw new Error(`malformed XML: ${errors[0] ?? 'no root element'}`)
  }
  return doc
}

export function childElements(node) {
  const out = []
  for (let c = node.firstChild; c; c = c.nextSibling) if (c.nodeType === 1) out.push(c)
  return out
}

export function attributesOf(element) {
  const out = {}
  for (let i = 0; i < element.attributes.length; i += 1) {
    const a = element.attributes.item(i)
    out[a.name] = a.value
  }
  return out
}

const serializer = new XMLSerializer()

/** The serialised content (child nodes) of an element. */
export function innerXml(element) {
  let out = ''
  for (let c = element.firstChild; c; c = c.nextSibling) out += serializer.serializeToString(c)
  return out
}

export function textOf(element) {
  return (element?.textContent ?? '').trim()
}

export function child(element, tag) {
  return childElements(element).find((c) => c.tagName === tag) ?? null
}
