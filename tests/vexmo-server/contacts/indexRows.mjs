// The rows of the contacts index: one per item of the user's own contact mailboxes, with the
// columns of "contacts.db" in their order.
import { mailOf } from '../mail/store.mjs'
import { CONTACT_CLASS, recordOf } from './items.mjs'

export const COLUMNS = [
  'mailbox',
  'uid',
  'date',
  'type',
  'fullName',
  'firstName',
  'lastName',
  'emails',
  'phones',
  'organization',
  'department',
  'title',
  'addresses',
  'notes',
  'birthday',
  'website',
  'members',
  'flags',
  'hasCertificate',
  'certificate',
]

/** The user's contact mailboxes, in path order. */
export function contactMailboxes(world, user) {
  return [...mailOf(world, user).mailboxes.values()]
    .filter((m) => m.mailboxClass === CONTACT_CLASS)
    .sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0))
}

/** One item's entry: every column but `mailbox`, texts as the index stores them. */
export function entryOf(message) {
  const r = recordOf(message)
  return {
    uid: String(message.uid),
    date: String(Math.floor(message.date / 1000)),
    type: r.type,
    fullName: r.fullName,
    firstName: r.firstName,
    lastName: r.lastName,
    emails: r.emails.join(', '),
    phones: r.phones.join(', '),
    organization: r.organization,
    department: r.department,
    title: r.title,
    addresses: r.addresses.join('; '),
    notes: r.notes,
    birthday: r.birthday,
    website: r.website,
    members: r.members.join(', '),
    flags: message.flags.join(' '),
    hasCertificate: r.hasCertificate ? '1' : '0',
    certificate: r.certificate,
  }
}
