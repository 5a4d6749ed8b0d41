/** The plain-object form of every XML element the protocol client hands to the page. */
export interface ElementObject {
  _tagName: string
  _text?: string
  _children?: ElementObject[]
  [attribute: string]: string | ElementObject[] | undefined
}

const ENTITIES: Record<string, string> = {
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  '"': '&quot;',
  "'": '&apos;',
}

/** Replaces the ampersand, both angle brackets and both quote characters by XML entities. */
export function escapeXml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => ENTITIES[c] ?? c)
}

/** Escapes only "&", "<" and ">": for JSON and other text placed inside an element. */
export function escapeXmlText(text: string): string {
  return text.replace(/[&<>]/g, (c) => ENTITIES[c] ?? c)
}

export function toElementObject(element: Element): ElementObject {
  const out: ElementObject = { _tagName: element.tagName }
  for (const attribute of Array.from(element.attributes)) {
    out[attribute.name] = attribute.value
  }
  const children = Array.from(element.children)
  if (children.length > 0) {
    out._children = children.map(toElementObject)
  } else {
    const text = (element.textContent ?? '').trim()
    if (text !== '') out._text = text
  }
  return out
}

/** Parses an XML document; fails with the parser's complaint when the text is not well-formed. */
export function parseXmlDocument(text: string): Document {
  const doc = new DOMParser().parseFromString(text, 'text/xml')
  const error = doc.getElementsByTagName('parsererror')[0]
  if (error || !doc.documentElement) {
    throw new Error(`Malformed XML answer: ${(error?.textContent ?? '').trim().slice(0, 200)}`)
  }
  return doc
}

export type AttributeValue = string | number | boolean | undefined | null

export interface RequestAttributes {
  body?: string
  requestBody?: Element
  [name: string]: AttributeValue | Element
}

function serialiseChildren(element: Element): string {
  const serializer = new XMLSerializer()
  return Array.from(element.children)
    .map((child) => serializer.serializeToString(child))
    .join('')
}

/**
 * The request document of one operation: the attributes in their order, `id` last, undefined
 * values left out; `requestBody` children or the `body` text become the content.
 */
export function buildRequestDocument(
  operation: string,
  attributes: RequestAttributes,
  id: string,
): string {
  let atts = ''
  for (const [name, value] of Object.entries(attributes)) {
    if (name === 'body' || name === 'requestBody' || name === 'id') continue
    if (value === undefined || value === null) continue
    atts += ` ${name}="${escapeXml(String(value))}"`
  }
  atts += ` id="${escapeXml(id)}"`
  let content = ''
  const requestBody = attributes.requestBody
  if (requestBody && typeof requestBody === 'object') {
    content = serialiseChildren(requestBody)
  } else if (typeof attributes.body === 'string' && attributes.body !== '') {
    content = attributes.body
  }
  return `<VEXMO><${operation}${atts}>${content}</${operation}></VEXMO>`
}

export interface FormItem {
  node: string
  atts?: Record<string, AttributeValue>
  body?: { text?: string }
}

/** An XML element `root` with one child per item (element `node`, attributes `atts`, text). */
export function formRequestBody(spec: { xml?: FormItem; xmlList?: FormItem[] }): Element {
  const doc = new DOMParser().parseFromString('<root/>', 'text/xml')
  const root = doc.documentElement
  const items = spec.xmlList ?? (spec.xml ? [spec.xml] : [])
  for (const item of items) {
    const child = doc.createElementNS(null, item.node)
    for (const [name, value] of Object.entries(item.atts ?? {})) {
      if (value !== undefined && value !== null) child.setAttribute(name, String(value))
    }
    if (item.body?.text !== undefined) child.textContent = item.body.text
    root.appendChild(child)
  }
  return root
}

/** The element objects of a parsed document's root children, in document order. */
export function rootChildren(doc: Document): ElementObject[] {
  return Array.from(doc.documentElement.children).map(toElementObject)
}
