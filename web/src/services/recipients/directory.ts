// The page's recipient directory: one cache of the four sources, searched while typing.
import { ownUserState } from '@/protocol/userState'
import { isContactsIndexReady, searchContactsIndex } from '@/services/contacts/index/contactsIndex'
import { getVEXMOClient } from '@/protocol/client'
import {
  closeBook,
  contactsBox,
  loadContactsAndGroups,
  loadDomain,
  loadRecent,
  openBook,
  readGroup,
} from './load'
import { addRecent, addressSource, searchCache, type AddressSource } from './search'
import type { RecipientCache, RecipientEntry } from './types'

const WAIT_STEP_MS = 100
const WAIT_LIMIT_MS = 30000

const empty = (): RecipientCache => ({
  contacts: [],
  groups: [],
  recentAddresses: [],
  domainDirectory: [],
  loaded: false,
  loading: false,
})

let cache = empty()
const groupMembers = new Map<string, string[]>()
// set when a contact or group of the address books was written: read its contacts and groups
// again before the next use rather than offer what was there when the cache was loaded
let bookChanged = false

export const getAutocompleteCache = (): RecipientCache => cache

export function clearAutocompleteCache(): void {
  cache = empty()
  groupMembers.clear()
  bookChanged = false
}
ownUserState('contacts', {
  drop: clearAutocompleteCache,
  isEmpty: () => !cache.loaded && groupMembers.size === 0,
})

async function waitForLoad(): Promise<RecipientCache> {
  const started = Date.now()
  while (!cache.loaded) {
    if (Date.now() - started >= WAIT_LIMIT_MS) {
      console.warn('[loadAutocompleteData] Timeout waiting for cache load')
      break
    }
    await new Promise((r) => setTimeout(r, WAIT_STEP_MS))
  }
  return cache
}

const logged = (what: string) => (err: unknown) => {
  console.error(`[loadAutocompleteData] ${what} load failed:`, err)
  return null
}

function takeBook(target: RecipientCache, book: Awaited<ReturnType<typeof loadContactsAndGroups>>) {
  target.contacts = book.contacts
  target.groups = book.groups.map((g) => {
    const known = groupMembers.get(g.uid ?? '')
    return known ? { ...g, members: known, memberCount: known.length } : g
  })
}

/** The address books changed: their contacts and groups are read again before the next use. */
export function addressBookChanged(): void {
  if (cache.loaded) bookChanged = true
}

async function reloadBook(target: RecipientCache): Promise<RecipientCache> {
  bookChanged = false
  target.loading = true
  const book = await loadContactsAndGroups().catch(logged('contacts/groups'))
  if (book) takeBook(target, book)
  target.loading = false
  return target
}

export async function loadAutocompleteData(force = false): Promise<RecipientCache> {
  if (force) clearAutocompleteCache()
  if (cache.loading) return waitForLoad()
  if (cache.loaded) return bookChanged ? reloadBook(cache) : cache
  const target = cache
  target.loading = true
  const [book, recent, domain] = await Promise.all([
    loadContactsAndGroups().catch(logged('contacts/groups')),
    loadRecent().catch(logged('recent')),
    loadDomain().catch(logged('domain')),
  ])
  if (book) takeBook(target, book)
  if (recent) target.recentAddresses = recent.slice(0, 50)
  if (domain) target.domainDirectory = domain
  target.loaded = true
  target.loading = false
  return target
}

export async function searchRecipients(text: string): Promise<RecipientEntry[]> {
  if (!cache.loaded || bookChanged) await loadAutocompleteData()
  return searchCache(cache, text)
}

export function addRecentAddress(address: string): void {
  addRecent(cache, address)
}

export function registerGroupMembers(uid: string, members: string[]): void {
  groupMembers.set(uid, members)
  const g = cache.groups.find((e) => e.uid === uid)
  if (g) Object.assign(g, { members, memberCount: members.length })
}

export async function loadGroupMembers(group: RecipientEntry): Promise<string[]> {
  if (!group.isGroup || !group.uid) {
    console.warn('[loadGroupMembers] Not a group or no UID:', group)
    return []
  }
  const known = group.members ?? groupMembers.get(group.uid)
  if (known) {
    registerGroupMembers(group.uid, known)
    return known
  }
  const handle = getVEXMOClient().createFolderHandle(`${contactsBox()}_grp_${group.uid}`)
  try {
    await openBook(handle)
  } catch (err) {
    console.error('[loadGroupMembers] folderOpen failed:', err)
    return []
  }
  try {
    const members = await readGroup(handle, group.uid)
    group.members = members
    group.memberCount = members.length
    registerGroupMembers(group.uid, members)
    return members
  } finally {
    await closeBook(handle)
  }
}

export const getUnloadedGroupCount = (): number => cache.groups.filter((g) => !g.members).length

export async function loadAllGroupMembers(): Promise<number> {
  const pending = cache.groups.filter((g) => !g.members && g.uid)
  if (pending.length === 0) return 0
  const handle = getVEXMOClient().createFolderHandle(`${contactsBox()}_allGroups`)
  await openBook(handle)
  let loaded = 0
  try {
    for (const g of pending) {
      try {
        registerGroupMembers(g.uid!, await readGroup(handle, g.uid!))
        loaded++
      } catch (err) {
        console.error('[loadAllGroupMembers] Failed to load group:', err)
      }
    }
  } finally {
    await closeBook(handle)
  }
  return loaded
}

export const lookupAddressSource = (text: string): AddressSource => addressSource(cache, text)

export interface FoundContact {
  uid: string
  mailbox: string
  displayName: string
  hasCertificate?: boolean
  source: 'sqlite' | 'store' | 'autocomplete'
}

/** The stored contact of an address: from the contacts index when it is ready, else from the
 * contacts the page has listed, else from the recipient cache. */
export function findExistingContactForEmail(address: string): FoundContact | null {
  const a = address.trim().toLowerCase()
  if (!a) return null
  if (isContactsIndexReady.value) {
    const row = searchContactsIndex(a, { field: 'email', limit: 25 }).find((r) =>
      r.emails
        .split(',')
        .map((e) => e.trim().toLowerCase())
        .includes(a),
    )
    if (row)
      return {
        uid: String(row.uid),
        mailbox: row.mailbox || 'Contacts',
        displayName: row.fullName || `${row.firstName} ${row.lastName}`.trim() || a,
        hasCertificate: row.hasCertificate,
        source: 'sqlite',
      }
  }
  const listed = listedContactLookup?.(a)
  if (listed) return listed
  const hit = cache.contacts.find((c) => c.email.toLowerCase() === a && c.uid)
  return hit
    ? {
        uid: hit.uid!,
        mailbox: contactsBox(),
        displayName: hit.name || hit.email,
        source: 'autocomplete',
      }
    : null
}

let listedContactLookup: ((address: string) => FoundContact | null) | null = null

/** The contacts store answers here for the contacts it has listed. */
export function setListedContactLookup(lookup: (address: string) => FoundContact | null): void {
  listedContactLookup = lookup
}

export { parseAddressText as parseAddresses } from './parseAddresses'
export { listDirectory } from './load'
