// Writing contacts: the stored `vCard` element rewritten property by property, a new vCard, a
// group, and their XML text.
import type { ElementObject } from '@/protocol/client'
import { birthdayDigits } from './birthday'
import type { AddressInput, ContactData, GroupData, TypedValue } from './types'

const escape = (v: string) =>
  v.replace(/[&<>"]/g, (ch) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[ch]!)

/** The XML text of an element: its name, the attributes that do not begin with "_", the escaped
 * text and the children; an empty element closes itself. */
export function serializeVCardToXML(e: ElementObject): string {
  let atts = ''
  for (const [name, value] of Object.entries(e)) {
    if (name.startsWith('_') || typeof value !== 'string') continue
    atts += ` ${name}="${escape(value)}"`
  }
  const inner = escape(e._text ?? '') + (e._children ?? []).map(serializeVCardToXML).join('')
  return inner ? `<${e._tagName}${atts}>${inner}</${e._tagName}>` : `<${e._tagName}${atts}/>`
}

const el = (tag: string, children: ElementObject[] = [], textValue?: string): ElementObject => {
  const e: ElementObject = { _tagName: tag }
  if (textValue !== undefined) e._text = textValue
  if (children.length) e._children = children
  return e
}
const valued = (tag: string, v: string) => el(tag, [el('VALUE', [], v)])

/** A new vCard UID: the time in milliseconds, ".", and a number below 1,000,000. */
export function newVCardUid(now = Date.now(), random = Math.random()): string {
  return `${now}.${Math.floor(random * 1000000) % 1000000}`
}

const typeTag = (type: string | undefined, fallback = 'WORK') =>
  (type || fallback).toUpperCase() === 'CELL' ? 'MOBILE' : (type || fallback).toUpperCase()

const displayNameOf = (d: ContactData) =>
  d.displayName?.trim() ||
  [d.firstName, d.lastName].filter(Boolean).join(' ').trim() ||
  d.emails?.[0]?.value ||
  ''

const emailElements = (emails: TypedValue[]) =>
  emails.map((e) =>
    el('EMAIL', [
      el((e.type || 'WORK').toUpperCase()),
      el('USERID', [], e.value),
      el('VALUE', [], e.value),
    ]),
  )

const telElements = (phones: TypedValue[]) =>
  phones.map((p) =>
    el('TEL', [el(typeTag(p.type)), el('NUMBER', [], p.value), el('VALUE', [], p.value)]),
  )

/** One ADR per address, each with a postal code followed by its LABEL. */
const addressElements = (addresses: AddressInput[]) =>
  addresses.flatMap((a) => {
    const adr = el('ADR', [
      el((a.type || 'WORK').toUpperCase()),
      el('POBOX', [], a.pobox ?? ''),
      el('EXTADD', [], a.suite ?? ''),
      el('STREET', [], a.street ?? ''),
      el('LOCALITY', [], a.city ?? ''),
      el('REGION', [], a.state ?? ''),
      el('PCODE', [], a.zip ?? ''),
      el('CTRY', [], a.country ?? ''),
    ])
    return a.zip ? [adr, valued('LABEL', a.zip)] : [adr]
  })

const nameElement = (d: ContactData) =>
  d.firstName || d.lastName
    ? [el('N', [el('FAMILY', [], d.lastName ?? ''), el('GIVEN', [], d.firstName ?? '')])]
    : []

/** The stored element with only the contact's own properties rewritten; every other child
 * (UID, KEY, PHOTO, URL, unknown ones) stays as it was. */
export function rewriteVCard(raw: ElementObject, d: ContactData): ElementObject {
  const replaced = new Set([
    'FN',
    'N',
    'EMAIL',
    'TEL',
    'ADR',
    'LABEL',
    'ORG',
    'TITLE',
    'NOTE',
    'BDAY',
  ])
  const name = displayNameOf(d)
  const kept: ElementObject[] = []
  for (const c of raw._children ?? []) {
    const tag = c._tagName.toUpperCase()
    if (tag === 'X-FILE-AS')
      kept.push({ ...c, _children: [el('VALUE', [], name)], _text: undefined })
    else if (!replaced.has(tag)) kept.push(c)
  }
  const children: ElementObject[] = [
    valued('FN', name),
    ...nameElement(d),
    ...emailElements(d.emails ?? []),
    ...telElements(d.phones ?? []),
    ...addressElements(d.addresses ?? []),
    ...(d.organization ? [el('ORG', [el('ORGNAME', [], d.organization)])] : []),
    ...(d.title ? [valued('TITLE', d.title)] : []),
    ...(d.notes ? [valued('NOTE', d.notes)] : []),
    ...(d.birthday ? [el('BDAY', [], birthdayDigits(d.birthday))] : []),
    ...kept,
  ]
  const out: ElementObject = { ...raw, _children: children }
  delete out._text
  return out
}

/** A new `vCard` in the order the server's other clients write it. */
export function newVCard(d: ContactData, uid = newVCardUid()): ElementObject {
  const name = displayNameOf(d)
  return el('vCard', [
    ...emailElements(d.emails ?? []),
    valued('FN', name),
    ...nameElement(d),
    ...telElements(d.phones ?? []),
    valued('UID', d.vcardUid || uid),
    valued('X-FILE-AS', name),
    ...(d.organization ? [el('ORG', [el('ORGNAME', [], d.organization)])] : []),
    ...(d.title ? [valued('TITLE', d.title)] : []),
    ...(d.notes ? [valued('NOTE', d.notes)] : []),
    ...(d.birthday ? [el('BDAY', [], birthdayDigits(d.birthday))] : []),
    ...addressElements(d.addresses ?? []),
    ...(d.x509Base64 ? [certificateKey(d.x509Base64)] : []),
    ...(d.website ? [valued('URL', d.website)] : []),
  ])
}

const certificateKey = (x509Base64: string) => el('KEY', [el('X509'), el('BINVAL', [], x509Base64)])

/** The stored element with its certificate replaced by X509BASE64; every other child kept. */
export function withCertificate(raw: ElementObject, x509Base64: string): ElementObject {
  const kept = (raw._children ?? []).filter((c) => c._tagName.toUpperCase() !== 'KEY')
  return { ...raw, _children: [...kept, certificateKey(x509Base64)] }
}

/** The XML of a contact to store: the rewritten stored element, else a new vCard. */
export const contactXml = (d: ContactData): string =>
  serializeVCardToXML(d.rawVCard ? rewriteVCard(d.rawVCard, d) : newVCard(d))

/** A `vCardGroup`: name, UID, one MEMBER per member with an address, and the notes. */
export function groupVCard(g: GroupData, uid: string): ElementObject {
  const members = g.members
    .filter((m) => m.email.trim())
    .map((m) => {
      const member = el('MEMBER', [el('VALUE', [], m.email.trim())])
      if (m.name.trim()) member.CN = m.name.trim()
      return member
    })
  return el('vCardGroup', [
    valued('FN', g.displayName),
    valued('NAME', g.displayName),
    valued('UID', uid),
    ...members,
    ...(g.notes ? [valued('NOTE', g.notes)] : []),
  ])
}
