// One wrapper per native CardDAV command. As with the IMAP accounts, outside the desktop host every
// wrapper rejects with "Not running in Ostrane": only the native side holds the accounts.
import { invoke } from './native'
import type { OutgoingContact } from './carddavTypes'

export type * from './carddavTypes'

export const getAddressBooks = (accountId: string) =>
  invoke('carddav_get_addressbooks', { accountId })
export const getBookContacts = (accountId: string, addressbookId: string) =>
  invoke('carddav_get_contacts', { accountId, addressbookId })
export const createBookContact = (
  accountId: string,
  addressbookId: string,
  contact: OutgoingContact,
) => invoke('carddav_create_contact', { accountId, addressbookId, contact })
export const updateBookContact = (
  accountId: string,
  addressbookId: string,
  uid: string,
  contact: OutgoingContact,
) => invoke('carddav_update_contact', { accountId, addressbookId, uid, contact })
export const deleteBookContact = (accountId: string, addressbookId: string, uid: string) =>
  invoke('carddav_delete_contact', { accountId, addressbookId, uid })
