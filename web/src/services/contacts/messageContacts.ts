// Contacts written from the mail view: an address added as a new contact of the main contact
// folder, and a signer's certificate saved to the contact of that address (or to a new one).
import { logFailure } from '@/bridge/failure'
import { addressBookChanged, findExistingContactForEmail } from '@/services/recipients/directory'
import { triggerContactsIndexSync } from './index/contactsIndex'
import {
  appendCard,
  closeFolder,
  contactsBox,
  ensureContactFolder,
  newFolderHandle,
  readItem,
} from './server'
import type { Contact, ContactData } from './types'
import { searchForVCard } from './vcardRead'
import { contactXml, newVCardUid, serializeVCardToXML, withCertificate } from './vcardWrite'
import { contactFromAddress } from './fromMessage'

const FIELDS = ['Subject', 'E-To']

/** Runs RUN on a handle of its own opened on MAILBOX, closed afterwards. */
async function inFolder<T>(mailbox: string, run: (handle: string) => Promise<T>): Promise<T> {
  const handle = newFolderHandle(`${mailbox}-mailview`)
  await ensureContactFolder(handle, mailbox, FIELDS)
  try {
    return await run(handle)
  } finally {
    await closeFolder(handle).catch(logFailure('[Contacts] closing a folder failed:'))
  }
}

/** Writes DATA as a new contact of the main contact folder; answers its item UID. */
export async function addNewContact(data: ContactData): Promise<string> {
  const mailbox = contactsBox()
  const body = contactXml({ ...data, vcardUid: newVCardUid() })
  const uid = await inFolder(mailbox, (handle) => appendCard(handle, mailbox, body))
  triggerContactsIndexSync()
  addressBookChanged()
  return uid
}

/** Adds NAME <ADDRESS> as a contact, with the phone numbers and web site of TEXT's signature. */
export const addAddressAsContact = (name: string, address: string, text?: string) =>
  addNewContact(contactFromAddress(name, address, text))

/** The data of a contact read from a text vCard, to write it anew as an element. */
function dataOf(c: Contact): ContactData {
  return {
    displayName: c.name,
    firstName: c.firstName,
    lastName: c.lastName,
    emails: (c.emails ?? []).map((value) => ({ type: 'work', value })),
    phones: (c.phones ?? []).map((value) => ({ type: 'work', value })),
    addresses: (c.addresses ?? []).map((a) => ({ ...a, zip: a.postalCode })),
    organization: c.organization,
    title: c.title,
    birthday: c.birthday,
    notes: c.notes,
    website: c.website,
    vcardUid: c.vcardUid,
  }
}

/**
 * Saves the certificate X509BASE64 to the contact of ADDRESS: its stored card keeps every other
 * child; without a contact a new one holds it. Answers which of the two happened.
 */
export async function saveCertificateToContact(
  name: string,
  address: string,
  x509Base64: string,
): Promise<'updated' | 'created'> {
  const found = findExistingContactForEmail(address)
  if (!found) {
    await addNewContact({ ...contactFromAddress(name, address), x509Base64 })
    return 'created'
  }
  await inFolder(found.mailbox, async (handle) => {
    const card: Contact = { uid: found.uid }
    searchForVCard(await readItem(handle, found.uid), card)
    const body = card.rawVCard
      ? serializeVCardToXML(withCertificate(card.rawVCard, x509Base64))
      : contactXml({ ...dataOf(card), x509Base64 })
    await appendCard(handle, found.mailbox, body, found.uid)
  })
  triggerContactsIndexSync()
  addressBookChanged()
  return 'updated'
}
