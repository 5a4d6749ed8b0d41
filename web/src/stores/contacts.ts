// The address books: the folder tree, the contacts of the chosen folder, the open card, groups,
// favourites, and writing contacts back to the server.
import { defineStore } from 'pinia'
import { computed, ref, shallowRef, watch } from 'vue'
import { isKind, messageOf } from '@/bridge/failure'
import { createBookContact, deleteBookContact, updateBookContact } from '@/bridge/carddav'
import { isBookPath } from '@/services/contacts/carddav/bookPath'
import {
  accountsSignature,
  bookContacts,
  bookFolders,
  listBooks,
  LOAD_FAILED,
  resolveBook,
  type BookRef,
  type BooksByAccount,
} from '@/services/contacts/carddav/books'
import { sentContact, toNativeContact } from '@/services/contacts/carddav/mapping'
import { directoryContacts } from '@/services/contacts/directory'
import {
  contactsIndexRevision,
  contactsIndexRowsOf,
  initContactsIndex,
  isContactsIndexReady,
  triggerContactsIndexSync,
} from '@/services/contacts/index/contactsIndex'
import {
  completeFromIndex,
  contactsByLetter as byLetter,
  matchContacts,
  searchable,
  sortContacts,
  type SortField,
} from '@/services/contacts/listing'
import {
  defaultCardPrefs,
  readCardPrefs,
  saveCardPrefs,
  type CardPrefs,
} from '@/services/contacts/cardPrefs'
import {
  appendCard,
  browseFolder,
  closeFolder,
  contactsBox,
  markItem,
  newFolderHandle,
  openContactFolder,
  readItem,
  removeItem,
} from '@/services/contacts/server'
import { loadFolderTree, visibleFolderList } from '@/services/contacts/tree'
import {
  joinParts,
  type Contact,
  type ContactData,
  type ContactFolder,
  type GroupData,
} from '@/services/contacts/types'
import { memberTexts, parseContactItem, searchForVCard } from '@/services/contacts/vcardRead'
import {
  contactXml,
  groupVCard,
  newVCardUid,
  serializeVCardToXML,
} from '@/services/contacts/vcardWrite'
import {
  addressBookChanged,
  loadAutocompleteData,
  registerGroupMembers,
  setListedContactLookup,
} from '@/services/recipients/directory'
import { onMailboxModified, registerFolderSync } from '@/services/mail/sync/folderSyncRegistry'
import { useImapStore } from './imap'
import { ownStoreState } from './storeOwners'

export { defaultCardPrefs }

const LIST_FIELDS = ['Subject', 'E-To', 'FLAGS', 'X-Telnum', 'Organization']
/** After a change in a CardDAV book it is read again twice, as the native cache catches up. */
export const BOOK_RELOAD_MS = [1500, 5000]

/** A contact of a server folder changed: the index and the recipient directory catch up. */
function contactsChanged(): void {
  triggerContactsIndexSync()
  addressBookChanged()
}

/** The shown contact made of what the editor wrote. */
function contactOfData(uid: string, d: ContactData): Contact {
  const emails = (d.emails ?? []).map((e) => e.value).filter(Boolean)
  const phones = (d.phones ?? []).map((p) => p.value).filter(Boolean)
  const addresses = (d.addresses ?? []).map((a) => ({
    type: a.type || 'work',
    pobox: a.pobox,
    suite: a.suite,
    street: a.street,
    city: a.city,
    state: a.state,
    postalCode: a.zip,
    country: a.country,
    formatted: joinParts([a.street, a.city, a.state, a.zip, a.country]),
  }))
  return {
    uid,
    name: d.displayName || [d.firstName, d.lastName].filter(Boolean).join(' '),
    firstName: d.firstName || undefined,
    lastName: d.lastName || undefined,
    email: emails[0],
    emails,
    phone: phones[0],
    phones,
    addresses,
    address: addresses[0],
    addressFormatted: addresses[0]?.formatted,
    organization: d.organization || undefined,
    title: d.title || undefined,
    notes: d.notes || undefined,
    birthday: d.birthday || undefined,
    hasCertificate: !!d.x509Base64 || undefined,
    vcardUid: d.vcardUid,
  }
}

export const useContactsStore = defineStore('contacts', () => {
  // replaced whole on every change, never changed in place: no deep reactivity over thousands
  const contacts = shallowRef<Contact[]>([])
  const folders = ref<ContactFolder[]>([])
  const selectedFolder = ref<string>('')
  const selectedContact = ref<Contact | null>(null)
  const selectedIds = ref<Set<string>>(new Set())
  const searchQuery = ref('')
  const loading = ref(false)
  const error = ref<string | null>(null)
  const sortField = ref<SortField>('lastName')
  const cardDisplayPrefs = ref<CardPrefs>({ ...defaultCardPrefs })
  const expandedPaths = ref<Set<string>>(new Set())
  const openFolder = ref<{ handle: string; mailbox: string } | null>(null)
  const books = shallowRef<BooksByAccount>(new Map())

  const visibleFolders = computed(() => visibleFolderList(folders.value))
  // sorted and prepared when the list or the sort changes; a keystroke only matches
  const sortedContacts = computed(() => searchable(sortContacts(contacts.value, sortField.value)))
  const filteredContacts = computed(() => matchContacts(sortedContacts.value, searchQuery.value))
  const contactsByLetter = computed(() => byLetter(filteredContacts.value, sortField.value))
  const currentFolder = computed(() => findFolder(selectedFolder.value))

  let stopLive: (() => void) | null = null
  let stopCounts: (() => void) | null = null
  let prefsReadAt = 0
  const bookReloads = new Set<ReturnType<typeof setTimeout>>()

  function findFolder(path: string): ContactFolder | undefined {
    for (const f of folders.value) {
      if (f.path === path) return f
      for (const owner of f.children ?? []) {
        if (owner.path === path) return owner
        const hit = owner.children?.find((c) => c.path === path)
        if (hit) return hit
      }
    }
    return undefined
  }

  /** The tree without CardDAV books, then one folder per book at its end. */
  function withBookFolders(list: ContactFolder[]): ContactFolder[] {
    const accounts = useImapStore().accounts
    return [...list.filter((f) => !isBookPath(f.path)), ...bookFolders(accounts, books.value)]
  }

  /** Lists the CardDAV books of the standard accounts and puts them in the tree. */
  async function loadAddressBooks(): Promise<void> {
    books.value = await listBooks(useImapStore().accounts)
    folders.value = withBookFolders(folders.value)
  }

  async function loadFolders(): Promise<void> {
    try {
      folders.value = withBookFolders(await loadFolderTree(expandedPaths.value))
    } catch (err) {
      console.error('[Contacts] Failed to load folders:', err)
      error.value = messageOf(err, 'Failed to load folders')
      return
    }
    if (!selectedFolder.value || !findFolder(selectedFolder.value))
      selectedFolder.value = folders.value[0]?.path ?? ''
    registerAsyncHandlers()
    cardDisplayPrefs.value = readCardPrefs()
    prefsReadAt = Date.now()
    initContactsIndex().catch((err: unknown) =>
      console.error('[Contacts] index start failed:', err),
    )
  }

  function completeFromLocalIndex(): void {
    const open = openFolder.value
    if (!open || !isContactsIndexReady.value) return
    const rows = new Map(contactsIndexRowsOf(open.mailbox).map((r) => [String(r.uid), r]))
    if (rows.size === 0) return
    contacts.value = contacts.value.map((c) => {
      const row = rows.get(c.uid)
      return row ? completeFromIndex(c, row) : c
    })
  }
  watch([isContactsIndexReady, contactsIndexRevision], completeFromLocalIndex)

  async function openServerFolder(path: string): Promise<{ handle: string; mailbox: string }> {
    const handle = newFolderHandle(path)
    try {
      await openContactFolder(handle, path, LIST_FIELDS)
    } catch {
      // a handle left open by an earlier load: close it and open it once more
      await closeFolder(handle).catch(() => undefined)
      await openContactFolder(handle, path, LIST_FIELDS)
    }
    return { handle, mailbox: path }
  }

  // A load asked for while one runs is not started beside it; the last such request runs once
  // the current load ends, so that a folder chosen meanwhile is not left empty.
  let queued: string | null = null

  async function loadContacts(folder?: string): Promise<void> {
    if (loading.value) {
      queued = folder ?? selectedFolder.value
      return
    }
    await loadFolderContacts(folder ?? selectedFolder.value)
    const next = queued
    queued = null
    if (next !== null && next === selectedFolder.value) await loadContacts(next)
  }

  async function loadFolderContacts(path: string): Promise<void> {
    const entry = findFolder(path)
    loading.value = true
    error.value = null
    contacts.value = []
    try {
      if (isBookPath(path)) {
        await loadBook(path)
        return
      }
      if (entry?.type === 'domain') {
        try {
          contacts.value = await directoryContacts(entry.baseDN ?? '$domain$', searchQuery.value)
        } catch (err) {
          console.error('[Contacts] Directory search failed:', err)
          error.value = 'Directory not available'
        }
        return
      }
      if (entry?.type === 'recent') {
        const cache = await loadAutocompleteData()
        contacts.value = cache.recentAddresses.map((r) => ({
          uid: r.email,
          name: r.name || r.email,
          email: r.email,
          emails: [r.email],
          isRecentAddress: true,
        }))
        return
      }
      if (!entry || entry.type !== 'contacts') return
      try {
        const open = await openServerFolder(path)
        const items = await browseFolder(open.handle, 0, 499)
        openFolder.value = open
        contacts.value = items.map(parseContactItem).filter((c): c is Contact => c !== null)
        registerAsyncHandlers()
        completeFromLocalIndex()
      } catch (err) {
        const handle = openFolder.value?.handle
        // the load's own failure is the one shown; a handle that will not close expires
        if (handle) await closeFolder(handle).catch(() => undefined)
        openFolder.value = null
        error.value = messageOf(err, 'Failed to load contacts')
      }
    } finally {
      loading.value = false
    }
  }

  /** Reads a CardDAV book into the list; it has no server folder, so none stays open for it. */
  async function loadBook(path: string): Promise<void> {
    stopLive?.()
    stopLive = null
    openFolder.value = null
    const ref = await resolveBook(path, books.value)
    if (!ref) return
    try {
      const list = await bookContacts(ref)
      if (selectedFolder.value === path) contacts.value = list
    } catch (err) {
      console.error('[CardDAV] loading', path, 'failed:', err)
      error.value = messageOf(err, LOAD_FAILED)
    }
  }

  /** Reads the book again after a change, while it is still the shown folder. */
  function reloadBookLater(path: string): void {
    for (const ms of BOOK_RELOAD_MS) {
      const timer = setTimeout(() => {
        bookReloads.delete(timer)
        if (selectedFolder.value === path) void loadContacts(path)
      }, ms)
      bookReloads.add(timer)
    }
  }

  /** The selected CardDAV book, or null when the selected folder is not one. */
  async function selectedBook(): Promise<(BookRef & { path: string }) | null> {
    const path = selectedFolder.value
    if (!isBookPath(path)) return null
    const ref = await resolveBook(path, books.value)
    if (!ref) throw new Error(LOAD_FAILED)
    return { ...ref, path }
  }

  function putEntry(entry: Contact): void {
    contacts.value = [...contacts.value.filter((c) => c.uid !== entry.uid), entry]
    if (selectedContact.value?.uid === entry.uid) selectedContact.value = entry
  }

  async function selectFolder(path: string): Promise<void> {
    selectedFolder.value = path
    selectedContact.value = null
    selectedIds.value = new Set()
    await loadContacts(path)
  }

  function replaceEntry(contact: Contact): void {
    contacts.value = contacts.value.map((c) => (c.uid === contact.uid ? contact : c))
    if (selectedContact.value?.uid === contact.uid) selectedContact.value = contact
  }

  async function selectContact(contact: Contact | null): Promise<void> {
    selectedContact.value = contact
    const open = openFolder.value
    if (!contact || contact.vCardLoaded || !open || contact.isDomainUser || contact.isRecentAddress)
      return
    try {
      const answer = await readItem(open.handle, contact.uid)
      const full: Contact = { ...contact }
      searchForVCard(answer, full)
      full.vCardLoaded = true
      if (full.isGroup && full.members?.length)
        registerGroupMembers(full.uid, memberTexts(full.members))
      replaceEntry(full)
    } catch (err) {
      console.error('[Contacts] Failed to load vCard for', contact.uid, err)
    }
  }

  function searchContacts(text: string): void {
    searchQuery.value = text
    if (currentFolder.value?.type === 'domain') void loadContacts()
  }

  /** The open folder, else a new handle on `path` (the selected folder, else the main one). */
  async function writeTarget(): Promise<{ handle: string; mailbox: string }> {
    if (openFolder.value) return openFolder.value
    const entry = currentFolder.value
    const mailbox = entry?.type === 'contacts' ? entry.path : contactsBox()
    return openServerFolder(mailbox)
  }

  async function createContact(data: ContactData): Promise<string> {
    const book = await selectedBook()
    if (book) {
      const sent = toNativeContact(data, '', book.book.id)
      const uid = await createBookContact(book.accountId, book.book.id, sent)
      putEntry(sentContact(uid, data))
      reloadBookLater(book.path)
      return uid
    }
    const target = await writeTarget()
    const vcardUid = data.vcardUid || newVCardUid()
    const uid = await appendCard(target.handle, target.mailbox, contactXml({ ...data, vcardUid }))
    const entry = { ...contactOfData(uid, data), vcardUid }
    contacts.value = [...contacts.value.filter((c) => c.uid !== uid), entry]
    contactsChanged()
    return uid
  }

  async function updateContact(uid: string, data: ContactData): Promise<void> {
    const book = await selectedBook()
    if (book) {
      const sent = toNativeContact(data, uid, book.book.id)
      await updateBookContact(book.accountId, book.book.id, uid, sent)
      putEntry(sentContact(uid, data))
      reloadBookLater(book.path)
      return
    }
    const current =
      selectedContact.value?.uid === uid
        ? selectedContact.value
        : contacts.value.find((c) => c.uid === uid)
    const merged: ContactData = {
      displayName: data.displayName ?? current?.name,
      firstName: data.firstName ?? current?.firstName,
      lastName: data.lastName ?? current?.lastName,
      emails: data.emails ?? (current?.emails ?? []).map((value) => ({ type: 'work', value })),
      phones: data.phones ?? (current?.phones ?? []).map((value) => ({ type: 'work', value })),
      addresses:
        data.addresses ??
        (current?.addresses ?? []).map((a) => ({
          ...a,
          type: a.type || 'work',
          zip: a.postalCode,
        })),
      organization: data.organization ?? current?.organization,
      title: data.title ?? current?.title,
      birthday: data.birthday ?? current?.birthday,
      notes: data.notes ?? current?.notes,
      vcardUid: data.vcardUid ?? current?.vcardUid,
      rawVCard: data.rawVCard ?? current?.rawVCard,
    }
    const target = await writeTarget()
    const newUid = await appendCard(target.handle, target.mailbox, contactXml(merged), uid)
    const entry: Contact = {
      ...contactOfData(newUid || uid, merged),
      websites: current?.websites,
      website: current?.website,
      imppAddresses: current?.imppAddresses,
      rawVCard: current?.rawVCard,
      isGroup: current?.isGroup,
      members: current?.members,
      favorite: current?.favorite,
      hasCertificate: current?.hasCertificate,
      photo: current?.photo,
      vCardLoaded: false,
    }
    contacts.value = [...contacts.value.filter((c) => c.uid !== uid && c.uid !== entry.uid), entry]
    if (selectedContact.value?.uid === uid) selectedContact.value = entry
    contactsChanged()
  }

  async function updateGroup(uid: string | null, group: GroupData): Promise<string> {
    const current = uid ? contacts.value.find((c) => c.uid === uid) : undefined
    const vcardUid = current?.vcardUid || newVCardUid()
    const members = group.members.filter((m) => m.email.trim())
    const target = await writeTarget()
    const body = serializeVCardToXML(groupVCard({ ...group, members }, vcardUid))
    const newUid = await appendCard(target.handle, target.mailbox, body, uid ?? undefined)
    const entry: Contact = {
      uid: newUid || uid || '',
      name: group.displayName,
      isGroup: true,
      members,
      notes: group.notes,
      vcardUid,
      favorite: current?.favorite,
      vCardLoaded: true,
    }
    contacts.value = [...contacts.value.filter((c) => c.uid !== uid && c.uid !== entry.uid), entry]
    if (uid && selectedContact.value?.uid === uid) selectedContact.value = entry
    registerGroupMembers(entry.uid, memberTexts(members))
    contactsChanged()
    return entry.uid
  }

  function forget(uid: string): void {
    contacts.value = contacts.value.filter((c) => c.uid !== uid)
    if (selectedContact.value?.uid === uid) selectedContact.value = null
    if (selectedIds.value.has(uid)) {
      const next = new Set(selectedIds.value)
      next.delete(uid)
      selectedIds.value = next
    }
  }

  async function deleteContact(uid: string): Promise<void> {
    const book = await selectedBook()
    if (book) {
      try {
        await deleteBookContact(book.accountId, book.book.id, uid)
      } catch (err) {
        if (!isKind(err, 'notFound')) throw err
        console.warn('[CardDAV] delete: stale local entry, removing locally only')
      }
      forget(uid)
      reloadBookLater(book.path)
      return
    }
    const open = openFolder.value
    if (!open) throw new Error('No folder open')
    await removeItem(open.handle, uid)
    forget(uid)
    contactsChanged()
  }

  async function deleteSelectedContacts(): Promise<void> {
    for (const uid of [...selectedIds.value]) {
      try {
        await deleteContact(uid)
      } catch (err) {
        console.error('[Contacts] Failed to delete', uid, err)
      }
    }
    selectedIds.value = new Set()
  }

  function setFavorite(uid: string, favorite: boolean): void {
    contacts.value = contacts.value.map((c) => (c.uid === uid ? { ...c, favorite } : c))
    if (selectedContact.value?.uid === uid)
      selectedContact.value = { ...selectedContact.value, favorite }
  }

  async function toggleFavorite(contact: Contact): Promise<void> {
    const next = !contact.favorite
    setFavorite(contact.uid, next)
    try {
      const open = openFolder.value
      if (!open) throw new Error('No folder open')
      await markItem(open.handle, contact.uid, next)
    } catch (err) {
      setFavorite(contact.uid, !next)
      throw err
    }
  }

  function toggleFolderExpand(path: string): void {
    const next = new Set(expandedPaths.value)
    if (next.has(path)) next.delete(path)
    else next.add(path)
    expandedPaths.value = next
    const flip = (list: ContactFolder[]) => {
      for (const f of list) {
        if (f.path === path) f.expanded = next.has(path)
        if (f.children) flip(f.children)
      }
    }
    flip(folders.value)
    folders.value = [...folders.value]
  }

  function setSortField(field: SortField): void {
    sortField.value = field
  }

  function setCardDisplayPref<K extends keyof CardPrefs>(key: K, value: CardPrefs[K]): void {
    cardDisplayPrefs.value = { ...cardDisplayPrefs.value, [key]: value }
    saveCardPrefs(cardDisplayPrefs.value, prefsReadAt)
  }

  const clearError = () => (error.value = null)
  const getOpenFolder = () => openFolder.value

  function registerAsyncHandlers(): void {
    stopCounts ??= onMailboxModified((mailbox, messages) => {
      const f = findFolder(mailbox)
      if (f) {
        f.count = messages
        folders.value = [...folders.value]
      }
    })
    const open = openFolder.value
    stopLive?.()
    stopLive = null
    if (!open) return
    const item = (uid: string, data: unknown) =>
      parseContactItem({ _tagName: 'folderReport', ...(data as object), UID: uid })
    stopLive = registerFolderSync(open.handle, open.mailbox, {
      onAdded: (uid, data) => {
        if (loading.value || contacts.value.some((c) => c.uid === uid)) return
        const c = item(uid, data)
        if (c) contacts.value = [...contacts.value, c]
        contactsChanged()
      },
      onRemoved: (uid) => {
        if (loading.value) return
        forget(uid)
        contactsChanged()
      },
      onUpdated: (uid, data) => {
        if (loading.value) return
        const c = item(uid, data)
        const old = contacts.value.find((x) => x.uid === uid)
        if (c && old) replaceEntry({ ...old, ...c, vCardLoaded: false })
        contactsChanged()
      },
    })
  }

  function toggleSelect(uid: string): void {
    const next = new Set(selectedIds.value)
    if (next.has(uid)) next.delete(uid)
    else next.add(uid)
    selectedIds.value = next
  }
  const selectAllContacts = () =>
    (selectedIds.value = new Set(filteredContacts.value.map((c) => c.uid)))
  const deselectAllContacts = () => (selectedIds.value = new Set())

  /** Takes a contact off the list after it moved to another folder. */
  function contactMoved(uid: string): void {
    forget(uid)
    selectedContact.value = null
    selectedIds.value = new Set()
  }

  function $reset(): void {
    for (const timer of bookReloads) clearTimeout(timer)
    bookReloads.clear()
    books.value = new Map()
    stopLive?.()
    stopCounts?.()
    stopLive = stopCounts = null
    contacts.value = []
    folders.value = []
    selectedFolder.value = ''
    selectedContact.value = null
    selectedIds.value = new Set()
    searchQuery.value = ''
    loading.value = false
    error.value = null
    sortField.value = 'lastName'
    cardDisplayPrefs.value = { ...defaultCardPrefs }
    expandedPaths.value = new Set()
    openFolder.value = null
  }

  // the books follow the standard accounts: their ids and CardDAV addresses
  watch(
    () => accountsSignature(useImapStore().accounts),
    () =>
      loadAddressBooks().catch((err: unknown) =>
        console.error('[CardDAV] Contacts integration install failed:', err),
      ),
    { immediate: true },
  )

  setListedContactLookup((address) => {
    const c = contacts.value.find(
      (x) =>
        x.email?.trim().toLowerCase() === address ||
        x.emails?.some((e) => e.trim().toLowerCase() === address),
    )
    if (!c) return null
    return {
      uid: c.uid,
      mailbox: contactsBox(),
      displayName: c.name || `${c.firstName ?? ''} ${c.lastName ?? ''}`.trim() || address,
      hasCertificate: c.hasCertificate,
      source: 'store',
    }
  })

  return {
    contacts,
    folders,
    visibleFolders,
    selectedFolder,
    selectedContact,
    selectedIds,
    searchQuery,
    loading,
    error,
    sortField,
    cardDisplayPrefs,
    filteredContacts,
    contactsByLetter,
    currentFolder,
    loadFolders,
    loadContacts,
    selectFolder,
    selectContact,
    searchContacts,
    createContact,
    updateContact,
    updateGroup,
    deleteContact,
    deleteSelectedContacts,
    toggleFavorite,
    toggleFolderExpand,
    setSortField,
    setCardDisplayPref,
    clearError,
    getOpenFolder,
    loadAddressBooks,
    registerAsyncHandlers,
    toggleSelect,
    selectAllContacts,
    deselectAllContacts,
    contactMoved,
    findFolder,
    $reset,
  }
})

ownStoreState('contactsStore', useContactsStore)
