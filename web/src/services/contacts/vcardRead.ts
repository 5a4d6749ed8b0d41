// Reading contacts from the server's answers: list items, vCard texts, `vCard` and `vCardGroup`
// elements. Every list holds a value once.
import type { ElementObject } from '@/protocol/client'
import { birthdayFromDigits } from './birthday'
import {
  NO_NAME,
  addOnce,
  joinParts,
  type Contact,
  type ContactAddress,
  type GroupMember,
} from './types'

const text = (value: string | undefined): string => (value ?? '').trim()

/** An attribute, else the text of the child of that name. */
function fieldOf(e: ElementObject, name: string): string {
  const v = e[name]
  if (typeof v === 'string') return v
  return e._children?.find((c) => c._tagName === name)?._text ?? ''
}

const unnamed = (name: string | undefined) => !name || name === NO_NAME

/** One item of a contact folder's list (`folderBrowse`, reports), or null when it has no UID. */
export function parseContactItem(item: ElementObject): Contact | null {
  try {
    const uid = fieldOf(item, 'UID')
    if (!uid) return null
    const name = text(fieldOf(item, 'Subject')) || NO_NAME
    const to = text(fieldOf(item, 'E-To'))
    const organization = fieldOf(item, 'Organization').replace(/, $/, '').trim()
    const favorite = fieldOf(item, 'FLAGS').includes('Flagged')
    if (to === 'GROUP') return { uid, name, isGroup: true, members: [], organization, favorite }
    const contact: Contact = { uid, name, organization, favorite }
    const phone = text(fieldOf(item, 'X-Telnum'))
    if (to) Object.assign(contact, { email: to, emails: [to] })
    if (phone) Object.assign(contact, { phone, phones: [phone] })
    const words = name === NO_NAME ? [] : name.split(/\s+/).filter(Boolean)
    if (words.length >= 2) {
      contact.firstName = words[0]
      contact.lastName = words.slice(1).join(' ')
    } else if (words.length === 1) contact.lastName = words[0]
    return contact
  } catch (err) {
    console.error('[Contacts] Failed to parse a list item:', err)
    return null
  }
}

function addEmail(c: Contact, value: string): void {
  c.emails ??= []
  addOnce(c.emails, value)
  c.email ??= c.emails[0]
}

function addPhone(c: Contact, value: string): void {
  c.phones ??= []
  addOnce(c.phones, value)
  c.phone ??= c.phones[0]
}

function addAddress(c: Contact, address: ContactAddress): void {
  if (!address.formatted) return
  c.addresses ??= []
  if (c.addresses.some((a) => a.formatted === address.formatted)) return
  c.addresses.push(address)
  if (!c.address) {
    c.address = address
    c.addressFormatted = address.formatted
  }
}

// Text values escape "\", ",", ";" and line breaks with a backslash.
const unescapeText = (v: string) =>
  v.replace(/\\([nN,;\\])/g, (_, ch: string) => (ch === 'n' || ch === 'N' ? '\n' : ch))

/** Splits a structured value at the semicolons that are not escaped. */
const structured = (v: string) => v.split(/(?<!\\);/).map((p) => unescapeText(p).trim())

/** Reads a vCard text into `c`. */
export function parseVCardText(card: string, c: Contact): void {
  const lines = card.replace(/\r?\n[ \t]/g, '').split(/\r?\n/)
  for (const line of lines) {
    const colon = line.indexOf(':')
    if (colon < 0) continue
    const head = line.slice(0, colon)
    const rawValue = line.slice(colon + 1)
    const value = unescapeText(rawValue).trim()
    const name = head.split(';')[0]!.toUpperCase()
    switch (name) {
      case 'FN':
        if (unnamed(c.name) && value) c.name = value
        break
      case 'N': {
        const [last, first, middle, prefix, suffix] = structured(rawValue)
        if (last) c.lastName = last
        if (first) c.firstName = first
        if (middle) c.middleName = middle
        if (prefix) c.namePrefix = prefix
        if (suffix) c.nameSuffix = suffix
        break
      }
      case 'EMAIL':
        addEmail(c, value)
        break
      case 'TEL':
        addPhone(c, value)
        break
      case 'ORG': {
        const [org, unit] = structured(rawValue)
        if (org) c.organization = org
        if (unit) c.department = unit
        break
      }
      case 'TITLE':
        if (value) c.title = value
        break
      case 'NOTE':
        if (value) c.notes = value
        break
      case 'BDAY':
        if (value) c.birthday = birthdayFromDigits(value)
        break
      case 'URL':
        if (value) {
          c.websites ??= []
          addOnce(c.websites, value)
          c.website ??= value
        }
        break
      case 'ADR': {
        const [pobox, suite, street, city, state, postalCode, country] = structured(rawValue)
        const typeMatch = /TYPE=([^;:,]+)/i.exec(head)
        addAddress(c, {
          type: (typeMatch?.[1] ?? 'work').toLowerCase(),
          pobox,
          suite,
          street,
          city,
          state,
          postalCode,
          country,
          formatted: joinParts([street, city, state, postalCode, country]),
        })
        break
      }
      case 'UID':
        if (value) c.vcardUid = value
        break
      case 'KEY':
        c.hasCertificate = true
        break
    }
  }
}

/** The children named `name` in upper case, lower case or as given. */
function childrenNamed(e: ElementObject, name: string): ElementObject[] {
  const names = new Set([name.toUpperCase(), name.toLowerCase(), name])
  return (e._children ?? []).filter((c) => names.has(c._tagName))
}

const child = (e: ElementObject, name: string): ElementObject | undefined =>
  childrenNamed(e, name)[0]

/** A property's value: its own text, else the text of its `VALUE` child. */
function valueOf(e: ElementObject | undefined): string {
  if (!e) return ''
  const own = text(e._text)
  return own || text(child(e, 'VALUE')?._text)
}

const childText = (e: ElementObject, name: string): string => text(child(e, name)?._text)

/** The type of a typed property: its `TYPE` attribute, else its first empty child element. */
function typeOf(e: ElementObject, fallback: string): string {
  const attribute = e.TYPE ?? e.type
  if (typeof attribute === 'string' && attribute) return attribute.toLowerCase()
  const marker = (e._children ?? []).find(
    (c) => !c._text && !(c._children?.length ?? 0) && /^[A-Z]+$/i.test(c._tagName),
  )
  return marker ? marker._tagName.toLowerCase() : fallback
}

/** Reads a `vCard` element into `c`. */
export function parseVCardObject(card: ElementObject, c: Contact): void {
  const fn = valueOf(child(card, 'FN'))
  if (fn && unnamed(c.name)) c.name = fn
  const n = child(card, 'N')
  if (n) {
    const parts: [keyof Contact, string][] = [
      ['firstName', 'GIVEN'],
      ['lastName', 'FAMILY'],
      ['middleName', 'MIDDLE'],
      ['namePrefix', 'PREFIX'],
      ['nameSuffix', 'SUFFIX'],
    ]
    for (const [key, tag] of parts) {
      const v = childText(n, tag)
      if (v) (c as unknown as Record<string, string>)[key] = v
    }
    if (!fn && unnamed(c.name)) {
      const whole = [c.firstName, c.lastName].filter(Boolean).join(' ')
      if (whole) c.name = whole
    }
  }
  for (const e of childrenNamed(card, 'EMAIL')) addEmail(c, text(e._text) || childText(e, 'USERID'))
  for (const t of childrenNamed(card, 'TEL')) addPhone(c, text(t._text) || childText(t, 'NUMBER'))
  const org = child(card, 'ORG')
  if (org) {
    const name = childText(org, 'ORGNAME')
    const unit = childText(org, 'ORGUNIT')
    if (name) c.organization = name
    if (unit) c.department = unit
  }
  const title = valueOf(child(card, 'TITLE'))
  if (title) c.title = title
  const note = valueOf(child(card, 'NOTE'))
  if (note) c.notes = note
  const bday = valueOf(child(card, 'BDAY'))
  if (bday) c.birthday = birthdayFromDigits(bday)
  for (const u of childrenNamed(card, 'URL')) {
    const v = valueOf(u)
    if (!v) continue
    c.websites ??= []
    addOnce(c.websites, v)
    c.website ??= v
  }
  for (const a of childrenNamed(card, 'ADR')) {
    const parts = {
      pobox: childText(a, 'POBOX'),
      suite: childText(a, 'EXTADD'),
      street: childText(a, 'STREET'),
      city: childText(a, 'LOCALITY'),
      state: childText(a, 'REGION'),
      postalCode: childText(a, 'PCODE'),
      country: childText(a, 'CTRY'),
    }
    addAddress(c, {
      type: typeOf(a, 'work'),
      ...parts,
      formatted: joinParts([
        parts.street,
        parts.suite,
        parts.city,
        parts.state,
        parts.postalCode,
        parts.country,
      ]),
    })
  }
  for (const i of childrenNamed(card, 'IMPP')) {
    const v = valueOf(i)
    c.imppAddresses ??= []
    if (v && !c.imppAddresses.some((x) => x.value === v))
      c.imppAddresses.push({ type: typeOf(i, ''), value: v })
  }
  const fileAs = valueOf(child(card, 'X-FILE-AS'))
  if (fileAs) c.fileAs = fileAs
  const uid = valueOf(child(card, 'UID'))
  if (uid) c.vcardUid = uid
  if (child(card, 'KEY')) c.hasCertificate = true
  const photo = child(card, 'PHOTO')
  const binval = photo ? childText(photo, 'BINVAL') : ''
  if (binval) c.photo = binval
}

/** Reads a `vCardGroup` element into `c`. */
export function parseVCardGroup(group: ElementObject, c: Contact): void {
  c.isGroup = true
  const fn = valueOf(child(group, 'FN'))
  if (fn && (unnamed(c.name) || c.name === 'Group')) c.name = fn
  const uid = valueOf(child(group, 'UID'))
  if (uid) c.vcardUid = uid
  const fileAs = valueOf(child(group, 'X-FILE-AS'))
  if (fileAs) c.fileAs = fileAs
  const note = valueOf(child(group, 'NOTE'))
  if (note) c.notes = note
  const members: GroupMember[] = []
  for (const m of childrenNamed(group, 'MEMBER')) {
    const email = valueOf(m).replace(/^mailto:/i, '')
    const cn = typeof m.CN === 'string' ? m.CN : ''
    if (email && !members.some((x) => x.email.toLowerCase() === email.toLowerCase()))
      members.push({ name: cn, email })
  }
  c.members = members
}

const isNamed = (e: ElementObject, name: string) => e._tagName.toLowerCase() === name.toLowerCase()

/** Walks the answer of `folderRead` depth first and reads the first card it finds into `c`;
 * a `vCard` or `vCardGroup` element is kept as `rawVCard`. True when a card was found. */
export function searchForVCard(value: unknown, c: Contact): boolean {
  if (typeof value === 'string') {
    if (!value.includes('BEGIN:VCARD')) return false
    parseVCardText(value, c)
    return true
  }
  if (Array.isArray(value)) return value.some((v) => searchForVCard(v, c))
  if (!value || typeof value !== 'object') return false
  const e = value as ElementObject
  if (typeof e._tagName === 'string') {
    if (isNamed(e, 'vCard')) {
      c.rawVCard = e
      parseVCardObject(e, c)
      return true
    }
    if (isNamed(e, 'vCardGroup')) {
      c.rawVCard = e
      parseVCardGroup(e, c)
      return true
    }
    if (e._text && searchForVCard(e._text, c)) return true
  }
  for (const [key, v] of Object.entries(e)) {
    if (key === '_text' || key === '_tagName') continue
    if (typeof v === 'object' && searchForVCard(v, c)) return true
  }
  return false
}

/** Members as the recipient directory lists them: "Name <address>" or the bare address. */
export const memberTexts = (members: GroupMember[]): string[] =>
  members.map((m) => (m.name ? `${m.name} <${m.email}>` : m.email))
