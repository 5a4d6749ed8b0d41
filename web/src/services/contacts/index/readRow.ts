// One contact of a contact mailbox read into a row of the contacts index.
import type { ElementObject } from '@/protocol/client'
import { memberTexts, searchForVCard } from '../vcardRead'
import { fieldOf, readItem } from '../server'
import type { Contact } from '../types'
import type { RowValues } from './table'

/** The row of a read contact; the list's Subject names it when the card does not. */
export function rowOfAnswer(
  uid: string,
  subject: string,
  to: string,
  answer: ElementObject[],
): RowValues {
  const c: Contact = { uid, name: '', emails: [], phones: [], isGroup: to === 'GROUP' }
  searchForVCard(answer, c)
  const isGroup = c.isGroup || (c.members?.length ?? 0) > 0
  return {
    uid,
    date: 0,
    type: isGroup ? 'group' : 'person',
    fullName: c.name || subject,
    firstName: c.firstName,
    lastName: c.lastName,
    emails: (c.emails ?? []).join(', '),
    phones: (c.phones ?? []).join(', '),
    organization: c.organization,
    department: c.department,
    title: c.title,
    addresses: (c.addresses ?? []).map((a) => a.formatted).join('; '),
    notes: c.notes,
    birthday: c.birthday,
    website: c.website,
    members: memberTexts(c.members ?? []).join(', '),
    flags: '',
    hasCertificate: c.hasCertificate === true,
    certificate: '',
  }
}

export interface ListedContact {
  mailbox: string
  handle: string
  uid: string
  subject: string
  to: string
}

export const listedContact = (
  mailbox: string,
  handle: string,
  e: ElementObject,
): ListedContact => ({
  mailbox,
  handle,
  uid: fieldOf(e, 'UID'),
  subject: fieldOf(e, 'Subject'),
  to: fieldOf(e, 'E-To'),
})

export async function readRow(item: ListedContact): Promise<RowValues> {
  return rowOfAnswer(item.uid, item.subject, item.to, await readItem(item.handle, item.uid))
}
