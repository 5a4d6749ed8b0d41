import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'

// The server wrappers stand in for the groupware server; each browse waits for its gate.
const gates: { mailbox: string; open: () => void }[] = []
const server = vi.hoisted(() => ({
  markItem: vi.fn(async () => {}),
}))
vi.mock('@/services/contacts/server', () => ({
  contactsBox: () => 'Contacts',
  newFolderHandle: (path: string) => `h-${path}`,
  openContactFolder: async () => {},
  closeFolder: async () => {},
  readItem: async () => [],
  removeItem: async () => {},
  appendCard: async () => '1',
  markItem: server.markItem,
  browseFolder: (handle: string) =>
    new Promise((resolve) =>
      gates.push({
        mailbox: handle.slice(2),
        open: () =>
          resolve([{ _tagName: 'folderReport', UID: '7', Subject: `In ${handle.slice(2)}` }]),
      }),
    ),
}))
vi.mock('@/services/contacts/tree', async (original) => ({
  ...(await original<typeof import('@/services/contacts/tree')>()),
  loadFolderTree: async () => [
    { path: 'Contacts', name: 'Contacts', type: 'contacts', depth: 0, count: 0 },
    { path: 'Clients', name: 'Clients', type: 'contacts', depth: 0, count: 0 },
  ],
}))
vi.mock('@/services/contacts/index/contactsIndex', async () => {
  const { ref } = await import('vue')
  return {
    initContactsIndex: async () => true,
    isContactsIndexReady: ref(false),
    contactsIndexRevision: ref(0),
    contactsIndexRowsOf: () => [],
    triggerContactsIndexSync: () => {},
  }
})
vi.mock('@/services/mail/sync/folderSyncRegistry', () => ({
  registerFolderSync: () => () => {},
  onMailboxModified: () => () => {},
}))

const { useContactsStore } = await import('@/stores/contacts')

const nextGate = async () => {
  await vi.waitFor(() => expect(gates.length).toBeGreaterThan(0))
  return gates.shift()!
}

describe('the contacts store', () => {
  beforeEach(() => {
    setActivePinia(createPinia())
    gates.length = 0
    server.markItem.mockReset()
  })

  it('loads a folder chosen while another loads once that load ends', async () => {
    const store = useContactsStore()
    await store.loadFolders()
    const first = store.loadContacts('Contacts')
    const chosen = store.selectFolder('Clients')
    const contactsGate = await nextGate()
    expect(contactsGate.mailbox).toBe('Contacts')
    contactsGate.open()
    ;(await nextGate()).open()
    await Promise.all([first, chosen])
    expect(store.selectedFolder).toBe('Clients')
    expect(store.contacts.map((c) => c.name)).toEqual(['In Clients'])
    expect(gates).toHaveLength(0)
  })

  it('puts a favourite back when the server refuses it', async () => {
    const store = useContactsStore()
    await store.loadFolders()
    const load = store.loadContacts('Contacts')
    ;(await nextGate()).open()
    await load
    const contact = store.contacts[0]!
    server.markItem.mockRejectedValueOnce(new Error('refused'))
    const change = store.toggleFavorite(contact)
    expect(store.contacts[0]?.favorite).toBe(true)
    await expect(change).rejects.toThrow('refused')
    expect(store.contacts[0]?.favorite).toBe(false)
    expect(server.markItem).toHaveBeenCalledWith('h-Contacts', '7', true)
  })
})
