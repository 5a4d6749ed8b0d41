// The records of the CardDAV commands: an address book of a standard account and a contact as
// the native side reads and writes it (snake_case fields, as they cross the command interface).

export interface NativeAddressBook {
  id: string
  name: string
  writable: boolean
}

export interface NativeTypedValue {
  label: string
  value: string
}

export interface NativePostalAddress {
  label: string
  street: string
  city: string
  region: string
  postal_code: string
  country: string
}

/** A contact of a listing: every field present. */
export interface NativeContact {
  uid: string
  addressbook_id: string
  full_name: string
  first_name: string
  last_name: string
  middle_name: string
  name_prefix: string
  name_suffix: string
  nickname: string
  emails: NativeTypedValue[]
  phones: NativeTypedValue[]
  urls: NativeTypedValue[]
  impps: NativeTypedValue[]
  organization: string
  department: string
  title: string
  addresses: NativePostalAddress[]
  birthday: string | null
  anniversary: string | null
  notes: string
  categories: string[]
  x509_base64: string
  photo: string
  vcard_raw: string
  etag: string | null
}

/** A contact as the page sends it: the fields the native side requires; the others keep their
 * defaults. */
export type OutgoingContact = Pick<
  NativeContact,
  | 'uid'
  | 'addressbook_id'
  | 'full_name'
  | 'first_name'
  | 'last_name'
  | 'organization'
  | 'title'
  | 'notes'
  | 'birthday'
  | 'vcard_raw'
  | 'emails'
  | 'phones'
  | 'addresses'
>
