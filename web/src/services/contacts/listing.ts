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

/** The contacts matching `search` (any of their texts contains it, in any case), favourites
 * first, then by the sort key. */
export function filterContacts(contacts: Contact[], search: string, field: SortField): Contact[] {
  const q = search.trim().toLowerCase()
  const hits = q
    ? contacts.filter((c) => haystack(c).some((v) => v.toLowerCase().includes(q)))
    : [...contacts]
  return hits.sort(
    (a, b) =>
      Number(!!b.favorite) - Number(!!a.favorite) ||
      sortKey(a, field).localeCompare(sortKey(b, field)),
  )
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
