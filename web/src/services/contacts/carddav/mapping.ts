// Contacts of a CardDAV address book: the page's contact from the native record, the native record
// the page sends for the editor's data, and the shown contact made of what was sent.
import type { NativeContact, OutgoingContact } from '@/bridge/carddav'
import { joinParts, type Contact, type ContactAddress, type ContactData } from '../types'

const orUndefined = (value: string | null | undefined) => value || undefined

export function fromNativeContact(n: NativeContact): Contact {
  const emails = n.emails.map((e) => e.value).filter(Boolean)
  const phones = n.phones.map((p) => p.value).filter(Boolean)
  const websites = n.urls.map((u) => u.value).filter(Boolean)
  const addresses: ContactAddress[] = n.addresses.map((a) => ({
    type: a.label,
    street: a.street,
    city: a.city,
    state: a.region,
    postalCode: a.postal_code,
    country: a.country,
    formatted: joinParts([a.street, a.city, a.region, a.postal_code, a.country]),
  }))
  const fullName =
    n.full_name || [n.first_name, n.last_name].filter(Boolean).join(' ') || emails[0] || n.uid
  return {
    uid: n.uid,
    name: fullName,
    firstName: orUndefined(n.first_name),
    lastName: orUndefined(n.last_name),
    middleName: orUndefined(n.middle_name),
    namePrefix: orUndefined(n.name_prefix),
    nameSuffix: orUndefined(n.name_suffix),
    organization: orUndefined(n.organization),
    department: orUndefined(n.department),
    title: orUndefined(n.title),
    notes: orUndefined(n.notes),
    birthday: orUndefined(n.birthday),
    email: emails[0],
    emails,
    phone: phones[0],
    phones,
    website: websites[0],
    websites,
    imppAddresses: n.impps.map((i) => ({ type: i.label, value: i.value })),
    hasCertificate: n.x509_base64 !== '',
    addresses,
    address: addresses[0],
    addressFormatted: addresses[0]?.formatted,
    photo: orUndefined(n.photo),
  }
}

const displayName = (d: ContactData) =>
  d.displayName || [d.firstName, d.lastName].filter(Boolean).join(' ').trim()

export function toNativeContact(d: ContactData, uid: string, bookId: string): OutgoingContact {
  return {
    uid,
    addressbook_id: bookId,
    full_name: displayName(d),
    first_name: d.firstName ?? '',
    last_name: d.lastName ?? '',
    organization: d.organization ?? '',
    title: d.title ?? '',
    notes: d.notes ?? '',
    birthday: d.birthday || null,
    vcard_raw: '',
    emails: (d.emails ?? []).map((e) => ({ label: e.type || 'work', value: e.value ?? '' })),
    phones: (d.phones ?? []).map((p) => ({ label: p.type || 'work', value: p.value ?? '' })),
    addresses: (d.addresses ?? []).map((a) => ({
      label: a.type || 'work',
      street: a.street ?? '',
      city: a.city ?? '',
      region: a.state ?? '',
      postal_code: a.zip ?? '',
      country: a.country ?? '',
    })),
  }
}

/** The contact shown after a create or update, made of what was sent. */
export function sentContact(uid: string, d: ContactData): Contact {
  const emails = (d.emails ?? []).map((e) => e.value).filter(Boolean)
  const phones = (d.phones ?? []).map((p) => p.value).filter(Boolean)
  return {
    uid,
    name: displayName(d),
    firstName: orUndefined(d.firstName),
    lastName: orUndefined(d.lastName),
    email: emails[0],
    emails,
    phone: phones[0],
    phones,
    organization: orUndefined(d.organization),
    title: orUndefined(d.title),
    notes: orUndefined(d.notes),
    birthday: orUndefined(d.birthday),
  }
}
