// iCalendar between its two forms: the xCal elements the page sends and reads, and the text that
// mail carries (the mail side turns text back into xCal with `xcalOf`).
import { xcalOf } from '../mail/specialParts.mjs'
import { childElements, parse } from '../src/xml.mjs'

const COMPONENTS = new Set([
  'vcalendar',
  'vtodo',
  'vevent',
  'valarm',
  'vtimezone',
  'standard',
  'daylight',
])

const escapeValue = (v) => v.replace(/\\/g, '\\\\').replace(/;/g, '\\;').replace(/\r?\n/g, '\\n')

function fold(line) {
  const out = []
  for (let i = 0; i < line.length; i += 74) out.push((i ? ' ' : '') + line.slice(i, i + 74))
  return out.join('\r\n')
}

function componentText(node, method) {
  const name = node.localName.toUpperCase()
  const lines = [`BEGIN:${name}`]
  if (name === 'VCALENDAR') {
    if (method) lines.push(`METHOD:${method}`)
    for (const a of ['prodid', 'version']) {
      const value = node.getAttribute(a)
      if (value) lines.push(`${a.toUpperCase()}:${value}`)
    }
  }
  for (const c of childElements(node)) {
    if (COMPONENTS.has(c.localName.toLowerCase())) {
      lines.push(componentText(c))
      continue
    }
    if (name === 'VCALENDAR' && c.localName === 'method') continue
    const params = []
    for (let i = 0; i < c.attributes.length; i += 1) {
      const a = c.attributes.item(i)
      if (a.name === 'xmlns' || a.name.startsWith('xmlns:')) continue
      params.push(`;${a.name.toUpperCase()}=${/[:;,]/.test(a.value) ? `"${a.value}"` : a.value}`)
    }
    lines.push(
      fold(`${c.localName.toUpperCase()}${params.join('')}:${escapeValue(c.textContent ?? '')}`),
    )
  }
  lines.push(`END:${name}`)
  return lines.join('\r\n')
}

/** The iCalendar text of an `iCalendar` (or `vCalendar`) element, with `method` when given. */
export function xcalText(element, method) {
  const calendar =
    element.localName === 'vCalendar'
      ? element
      : childElements(element).find((c) => c.localName === 'vCalendar')
  if (!calendar) throw new Error('no vCalendar element')
  return componentText(calendar, method ?? calendar.getAttribute('method'))
}

/** The `iCalendar` element of an iCalendar text. */
export function xcalElement(text) {
  return parse(xcalOf(text)).documentElement
}

/** The first descendant element (or the element itself) of that local name. */
export function find(node, name) {
  if (node.localName === name) return node
  for (const c of childElements(node)) {
    const hit = find(c, name)
    if (hit) return hit
  }
  return null
}

export function property(node, name) {
  const c = childElements(node).find((e) => e.localName === name)
  return (c?.textContent ?? '').trim()
}

/** The address of an organizer or attendee element, without "mailto:". */
export function addressOf(node) {
  return (node.textContent ?? '')
    .trim()
    .replace(/^mailto:/i, '')
    .toLowerCase()
}
