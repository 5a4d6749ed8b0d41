// Calendar items between the page's xCal and the iCalendar text a stored item (and invitation
// mail) carries. The task side's conversion is used both ways; this adds the names the page
// writes differently from iCalendar: `recurrenceId` (RECURRENCE-ID) and the parameter `value`.
import { XMLSerializer } from '@xmldom/xmldom'
import { childElements } from '../src/xml.mjs'
import { find, property, xcalElement, xcalText } from '../tasks/ical.mjs'

const serializer = new XMLSerializer()
export const serialise = (node) => serializer.serializeToString(node)

/** A copy of `node` under another name, attributes and children kept. */
function renamed(node, name) {
  const copy = node.ownerDocument.createElementNS(node.namespaceURI, name)
  for (let i = 0; i < node.attributes.length; i += 1) {
    const a = node.attributes.item(i)
    copy.setAttribute(a.name, a.value)
  }
  for (let c = node.firstChild; c; c = c.nextSibling) copy.appendChild(c.cloneNode(true))
  return copy
}

function renameAll(root, from, to) {
  for (const c of childElements(root)) {
    if (c.localName === from) root.replaceChild(renamed(c, to), c)
    else renameAll(c, from, to)
  }
}

/** The iCalendar text of an `iCalendar` element, with `method`. */
export function icalText(calendar, method) {
  const copy = calendar.cloneNode(true)
  renameAll(copy, 'recurrenceId', 'recurrence-id')
  return xcalText(copy, method)
}

/** The `iCalendar` element of an iCalendar text, in the names the page reads. */
export function icalElement(text) {
  const root = xcalElement(text)
  renameAll(root, 'recurrence-id', 'recurrenceId')
  const lower = (node) => {
    for (const c of childElements(node)) {
      const upper = c.getAttribute('VALUE')
      if (upper) {
        c.removeAttribute('VALUE')
        c.setAttribute('value', upper)
      }
      lower(c)
    }
  }
  lower(root)
  return root
}

/** The vevent components of a calendar element (a series first, its changed instances after). */
export function veventsOf(calendar) {
  const vcalendar = find(calendar, 'vCalendar') ?? calendar
  return childElements(vcalendar).filter((c) => c.localName === 'vevent')
}

/** The property element of that name, or null. */
export function propertyNode(node, name) {
  return childElements(node).find((c) => c.localName === name) ?? null
}

/** Sets a property's text, adding the element when missing. */
export function setProperty(node, name, value) {
  let p = propertyNode(node, name)
  if (!p) {
    p = node.ownerDocument.createElementNS(node.namespaceURI, name)
    node.appendChild(p)
  }
  while (p.firstChild) p.removeChild(p.firstChild)
  p.appendChild(node.ownerDocument.createTextNode(String(value)))
  return p
}

/** The series (or single event) of a calendar: its vevent without a recurrence id. */
export const masterOf = (calendar) =>
  veventsOf(calendar).find((v) => !property(v, 'recurrenceId')) ?? veventsOf(calendar)[0] ?? null

export function sequenceOf(vevent) {
  const n = Number.parseInt(property(vevent, 'sequence'), 10)
  return Number.isNaN(n) ? 0 : n
}

export { find, property }
