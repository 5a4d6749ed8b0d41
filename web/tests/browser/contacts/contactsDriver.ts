// Loaded into the page by the contacts tests: signs in, mounts the contacts view with the shared
// confirmation dialog, and reads what the contacts store and the local index hold.
import { createApp, defineComponent, h } from 'vue'
import { getActivePinia } from 'pinia'
import '@/index.css'
import ConfirmDialog from '@/components/ConfirmDialog.vue'
import {
  contactsIndexRowCount,
  isContactsIndexReady,
  searchContactsIndex,
} from '@/services/contacts/index/contactsIndex'
import { useContactsStore } from '@/stores/contacts'
import { confirmRequest, settle } from '@/stores/confirm'
import { installTexts } from '@/texts/i18n'
import ContactsView from '@/views/contacts/ContactsView.vue'

export { signIn } from '../mailview/readerDriver'

export function mountContacts(dark = false) {
  document.documentElement.classList.toggle('dark', dark)
  const host = document.createElement('div')
  host.style.cssText = 'position:fixed;inset:0;display:flex'
  document.body.appendChild(host)
  const Root = defineComponent(() => () => {
    const asked = confirmRequest.value
    return h('div', { style: 'flex:1;display:flex;min-width:0' }, [
      h(ContactsView),
      asked
        ? h(ConfirmDialog, {
            message: asked.message,
            okLabel: asked.okLabel,
            cancelLabel: asked.cancelLabel,
            onSettle: settle,
          })
        : null,
    ])
  })
  const app = createApp(Root)
  app.use(getActivePinia()!)
  installTexts(app)
  app.mount(host)
  return true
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
