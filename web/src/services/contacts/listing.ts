// The contact list as shown: search, favourites first, sorting, letters; and the completion of
// list entries from the contacts index.
import type { ContactRecord } from './index/table'
import { NO_NAME, type Contact, type GroupMember } from './types'

export type SortField = 'lastName' | 'firstName'

const haystack = (c: Contact): string[] => [
  c.name ?? '',
  c.email ?? '',
  c.firstName ?? '',
  c.lastName ?? '',
  c.organization ?? '',
  c.department ?? '',
  c.title ?? '',
  c.notes ?? '',
  c.addressFormatted ?? '',
  ...(c.phones ?? []),
  ...(c.emails ?? []),
  ...(c.addresses ?? []).map((a) => a.formatted),
]

export const sortKey = (c: Contact, field: SortField): string =>
  ((field === 'firstName' ? c.firstName : c.lastName) || c.name || '').toLowerCase()

const collator = new Intl.Collator()

/** Favourites first, then by the sort key (as `localeCompare` orders them); a new list. The sort
 * is stable, so matching the sorted list gives the order of sorting the matches. */
export function sortContacts(contacts: readonly Contact[], field: SortField): Contact[] {
  const keyed = contacts.map((c) => ({ c, favorite: Number(!!c.favorite), key: sortKey(c, field) }))
  keyed.sort((a, b) => b.favorite - a.favorite || collator.compare(a.key, b.key))
  return keyed.map((k) => k.c)
}

const SEPARATOR = '\n'

/** A list ready for searching: its contacts and, by position, their texts lower-cased and joined
 * once, so that a keystroke only compares. */
export interface SearchableContacts {
  contacts: Contact[]
  texts: string[]
}

export function searchable(contacts: Contact[]): SearchableContacts {
  const texts = contacts.map((c) =>
    haystack(c)
      .map((v) => v.toLowerCase())
      .join(SEPARATOR),
  )
  return { contacts, texts }
}

/** The contacts of which any text contains `search` (in any case), in their order; the list
 * itself when the search is empty. */
export function matchContacts(list: SearchableContacts, search: string): Contact[] {
  const q = search.trim().toLowerCase()
  if (!q) return list.contacts
  // a search holding the separator could match across two texts: compared text by text
  if (q.includes(SEPARATOR))
    return list.contacts.filter((c) => haystack(c).some((v) => v.toLowerCase().includes(q)))
  return list.contacts.filter((_, i) => list.texts[i]!.includes(q))
}

/** The contacts matching `search`, favourites first, then by the sort key. */
export function filterContacts(contacts: Contact[], search: string, field: SortField): Contact[] {
  return matchContacts(searchable(sortContacts(contacts, field)), search)
}

/** The contacts by the upper-cased first character of their sort key ("#" when empty). */
export function contactsByLetter(contacts: Contact[], field: SortField) {
  const groups = new Map<string, Contact[]>()
  for (const c of contacts) {
    const letter = sortKey(c, field).charAt(0).toUpperCase() || '#'
    groups.set(letter, [...(groups.get(letter) ?? []), c])
  }
  return [...groups.entries()]
    .sort(([a], [b]) => a.localeCompare(b))
    .map(([letter, list]) => ({ letter, contacts: list }))
}

const split = (text: string, by: string) =>
  text
    .split(by)
    .map((v) => v.trim())
    .filter(Boolean)

function memberOf(text: string): GroupMember {
  const m = /^(.*)<([^>]+)>$/.exec(text)
  return m ? { name: m[1]!.trim(), email: m[2]!.trim() } : { name: '', email: text }
}

/** Fills in what a list entry lacks from its index row (matched by uid). */
export function completeFromIndex(contact: Contact, row: ContactRecord): Contact {
  const c = { ...contact }
  const fill = (key: keyof Contact, value: string) => {
    if (value && !c[key]) (c as unknown as Record<string, string>)[key] = value
  }
  fill('firstName', row.firstName)
  fill('lastName', row.lastName)
  fill('organization', row.organization)
  fill('department', row.department)
  fill('title', row.title)
  fill('notes', row.notes)
  fill('birthday', row.birthday)
  fill('website', row.website)
  const emails = split(row.emails, ',')
  if (emails.length > (c.emails?.length ?? 0)) Object.assign(c, { emails, email: emails[0] })
  const phones = split(row.phones, ',')
  if (phones.length > (c.phones?.length ?? 0)) Object.assign(c, { phones, phone: phones[0] })
  if (!c.addresses?.length && row.addresses) {
    c.addresses = split(row.addresses, ';').map((formatted) => ({ type: 'work', formatted }))
    c.address = c.addresses[0]
    c.addressFormatted = c.address?.formatted
  }
  if (c.isGroup && !c.members?.length && row.members)
    c.members = split(row.members, ',').map(memberOf)
  c.hasCertificate = row.hasCertificate
  if (c.name === NO_NAME && row.fullName) c.name = row.fullName
  return c
}
