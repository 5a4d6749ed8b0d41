// The CardDAV address books of the standard accounts: listing them per account, the pseudo-folders
// of the contacts tree, and reading a book's contacts through the native commands.
import { getAddressBooks, getBookContacts, type NativeAddressBook } from '@/bridge/carddav'
import type { AccountConfig } from '@/bridge/imapTypes'
import type { Contact, ContactFolder } from '../types'
import { bookPath, findBook, splitBookPath } from './bookPath'
import { fromNativeContact } from './mapping'

export const LOAD_FAILED = 'Failed to load CardDAV contacts'

/** Account id → its address books. */
export type BooksByAccount = Map<string, NativeAddressBook[]>

/** The accounts that take part: those with an id and a CardDAV address. */
export const carddavAccounts = (accounts: AccountConfig[]): AccountConfig[] =>
  accounts.filter((a) => a.id && (a.carddav_url ?? '').trim() !== '')

/** What a change of the accounts is compared by: their ids and CardDAV addresses. */
export const accountsSignature = (accounts: AccountConfig[]): string =>
  carddavAccounts(accounts)
    .map((a) => `${a.id}=${a.carddav_url ?? ''}`)
    .join('|')

/** The books of every account; a failing account is logged and left out. */
export async function listBooks(accounts: AccountConfig[]): Promise<BooksByAccount> {
  const out: BooksByAccount = new Map()
  for (const account of carddavAccounts(accounts)) {
    try {
      out.set(account.id, await getAddressBooks(account.id))
    } catch (err) {
      console.error('[CardDAV] Failed to load address books for', account.id, err)
    }
  }
  return out
}

/** One pseudo-folder per book, named "<book> (<account name, else e-mail>)". */
export function bookFolders(accounts: AccountConfig[], books: BooksByAccount): ContactFolder[] {
  return carddavAccounts(accounts).flatMap((account) =>
    (books.get(account.id) ?? []).map((book) => ({
      path: bookPath(account.id, book.id),
      name: `${book.name} (${account.name || account.email})`,
      type: 'contacts' as const,
      count: 0,
      depth: 0,
    })),
  )
}

export interface BookRef {
  accountId: string
  book: NativeAddressBook
}

/** The account and book PATH names. Books of an account not listed yet are fetched first (and
 * added to BOOKS); null, logged, when the account or the book cannot be found. */
export async function resolveBook(path: string, books: BooksByAccount): Promise<BookRef | null> {
  const parts = splitBookPath(path)
  if (!parts) return null
  let list = books.get(parts.accountId)
  if (!list) {
    console.info('[CardDAV] cache miss for account', parts.accountId)
    try {
      list = await getAddressBooks(parts.accountId)
      books.set(parts.accountId, list)
    } catch (err) {
      console.error('[CardDAV] Failed to load address books for', parts.accountId, err)
      return null
    }
  }
  const book = findBook(list, parts.encoded)
  if (!book) {
    console.warn('[CardDAV] no address book for', path)
    return null
  }
  return { accountId: parts.accountId, book }
}

/** How long a load took, by the native side's answer: its cache, an incremental or a full sync. */
export const loadLabel = (ms: number): string =>
  ms < 300 ? 'cache' : ms < 1500 ? 'incremental' : 'full'

export async function bookContacts(ref: BookRef): Promise<Contact[]> {
  const started = performance.now()
  const list = await getBookContacts(ref.accountId, ref.book.id)
  const ms = performance.now() - started
  console.info(
    `[CardDAV] ${list.length} contacts of ${ref.book.name} in ${Math.round(ms)} ms (${loadLabel(ms)})`,
  )
  return list.map(fromNativeContact)
}
