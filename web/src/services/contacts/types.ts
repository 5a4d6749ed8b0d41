// The contacts area's records: folders of the address-book tree, contacts and groups.
import type { ElementObject } from '@/protocol/client'

export type FolderType = 'contacts' | 'domain' | 'shared-root' | 'shared-owner' | 'recent'

export interface ContactFolder {
  path: string
  name: string
  type: FolderType
  depth: number
  count: number
  parentPath?: string
  hasChildren?: boolean
  expanded?: boolean
  children?: ContactFolder[]
  owner?: string
  baseDN?: string
}

export interface ContactAddress {
  type: string
  pobox?: string
  suite?: string
  street?: string
  city?: string
  state?: string
  postalCode?: string
  country?: string
  formatted: string
}

export interface GroupMember {
  name: string
  email: string
}

export interface Contact {
  uid: string
  name?: string
  firstName?: string
  lastName?: string
  middleName?: string
  namePrefix?: string
  nameSuffix?: string
  email?: string
  emails?: string[]
  phone?: string
  phones?: string[]
  organization?: string
  department?: string
  title?: string
  notes?: string
  birthday?: string
  website?: string
  websites?: string[]
  address?: ContactAddress
  addresses?: ContactAddress[]
  addressFormatted?: string
  imppAddresses?: { type: string; value: string }[]
  fileAs?: string
  vcardUid?: string
  hasCertificate?: boolean
  favorite?: boolean
  isGroup?: boolean
  members?: GroupMember[]
  rawVCard?: ElementObject
  vCardLoaded?: boolean
  isDomainUser?: boolean
  isRecentAddress?: boolean
  photo?: string
}

/** A typed value of the editor: an e-mail address or a phone number with its kind. */
export interface TypedValue {
  type: string
  value: string
}

export interface AddressInput {
  type: string
  pobox?: string
  suite?: string
  street?: string
  city?: string
  state?: string
  zip?: string
  country?: string
}

/** What the editor and the import write. */
export interface ContactData {
  displayName?: string
  firstName?: string
  lastName?: string
  emails?: TypedValue[]
  phones?: TypedValue[]
  addresses?: AddressInput[]
  organization?: string
  title?: string
  birthday?: string
  notes?: string
  /** Written with a new card only; a stored card keeps its own. */
  website?: string
  x509Base64?: string
  vcardUid?: string
  rawVCard?: ElementObject
}

export interface GroupData {
  displayName: string
  members: GroupMember[]
  notes?: string
}

export const NO_NAME = 'No Name'

/** The non-empty parts joined by ", ". */
export const joinParts = (parts: (string | undefined)[]): string =>
  parts.filter((p): p is string => !!p && p.trim() !== '').join(', ')

/** Adds `value` to `list` unless it is blank or already there. */
export function addOnce(list: string[], value: string | undefined): void {
  const v = (value ?? '').trim()
  if (v && !list.includes(v)) list.push(v)
}
