// Loaded into the page by the contacts tests: signs in, mounts the contacts view with the shared
// confirmation dialog, and reads what the contacts store holds and the grid shows.
import { mountWithConfirm } from '../support/mountInPage'
import '@/index.css'
import type { AccountConfig } from '@/bridge/imapTypes'
import { bookPath } from '@/services/contacts/carddav/bookPath'
import {
  contactsIndexRowCount,
  isContactsIndexReady,
  searchContactsIndex,
} from '@/services/contacts/index/contactsIndex'
import { findExistingContactForEmail } from '@/services/recipients/directory'
import { useContactsStore } from '@/stores/contacts'
import { useImapStore } from '@/stores/imap'
import { usePresenceStore } from '@/stores/presence'
import ComposerWindows from '@/views/compose/ComposerWindows.vue'
import ContactsView from '@/views/contacts/ContactsView.vue'

export { signIn } from '../mailview/readerDriver'
export { openComposer } from '../compose/composeDriver'

export function mountContacts(dark = false) {
  document.documentElement.classList.toggle('dark', dark)
  return mountWithConfirm(ContactsView)
}

/** The view with the composer windows over it, as the layout has them. */
export function mountContactsAndComposers() {
  return mountWithConfirm(ContactsView, ComposerWindows)
}

/** The listed contacts: uid, name, favourite and group flag. */
export function listed() {
  return useContactsStore().contacts.map((c) => ({
    uid: c.uid,
    name: c.name ?? '',
    favorite: !!c.favorite,
    isGroup: !!c.isGroup,
  }))
}

/** The handle of the open folder, for reports injected on it. */
export function openHandle() {
  return useContactsStore().getOpenFolder()?.handle ?? null
}

/** The local index once ready: its row count and the names a search finds. */
export function indexSearch(query: string) {
  if (!isContactsIndexReady.value) return null
  return {
    rows: contactsIndexRowCount.value,
    found: searchContactsIndex(query).map((r) => r.fullName),
  }
}

/** The stored contact of ADDRESS as the mail side finds it. */
export const contactOf = (address: string) => findExistingContactForEmail(address)

function visibleCards() {
  const grid = document.querySelector('[data-test="contacts-grid"]')
  if (!grid) return []
  const box = grid.getBoundingClientRect()
  return [...document.querySelectorAll<HTMLElement>('[data-test="contact-card"]')]
    .map((card) => ({ card, r: card.getBoundingClientRect() }))
    .filter(({ r }) => r.width > 0 && r.bottom > box.top && r.top < box.bottom)
    .sort((a, b) => a.r.top - b.r.top || a.r.left - b.r.left)
    .map(({ card }) => ({
      card,
      name: [...card.querySelectorAll('.contact-card-name span')]
        .map((s) => s.textContent?.trim())
        .join(' ')
        .trim(),
    }))
}

/** The names on the cards the grid shows, by position (row, then column). The scroller keeps
 * unused cards in the page, moved out of view, so only those inside the grid's box count. */
export function shownCards() {
  return visibleCards().map((c) => c.name)
}

/** The middle of the shown card named NAME, or of its PART (a selector inside it). */
export function pointOf(name: string, part?: string) {
  const card = visibleCards().find((c) => c.name === name)?.card
  const target = part ? card?.querySelector(part) : card
  if (!target) return null
  const r = target.getBoundingClientRect()
  return { x: r.left + r.width / 2, y: r.top + r.height / 2 }
}

export const isLoading = () => useContactsStore().loading

/** Gives the standard accounts to the page, as the IMAP store's start does; opens the book
 * BOOKID once the tree shows it and answers its path and how many contacts it lists. */
export async function showBook(account: AccountConfig, bookId: string) {
  const store = useContactsStore()
  useImapStore().accounts = [account]
  const path = bookPath(account.id, bookId)
  while (!store.findFolder(path)) await new Promise((r) => setTimeout(r, 20))
  await store.selectFolder(path)
  return { path, count: store.contacts.length }
}

/** Sets the signed-in user's own presence, as the presence menu does. */
export const announcePresence = (state: string) => usePresenceStore().setPresence(state)
