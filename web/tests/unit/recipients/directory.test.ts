import { beforeEach, describe, expect, it, vi } from 'vitest'
import { entry, type RecipientEntry } from '@/services/recipients/types'

// The three sources as the server answers them; each test sets what the address book holds.
const book = vi.hoisted(() => ({
  contacts: [] as RecipientEntry[],
  groups: [] as RecipientEntry[],
}))
const reads = vi.hoisted(() => ({ book: 0, recent: 0 }))
vi.mock('@/services/recipients/load', () => ({
  contactsBox: () => 'Contacts',
  openBook: async () => {},
  closeBook: async () => {},
  readGroup: async () => [],
  loadContactsAndGroups: async () => {
    reads.book++
    return { contacts: [...book.contacts], groups: [...book.groups] }
  },
  loadRecent: async () => {
    reads.recent++
    return [entry('recent', '', 'bo@recent.test')]
  },
  loadDomain: async () => [],
  listDirectory: async () => [],
}))

const { addressBookChanged, clearAutocompleteCache, registerGroupMembers, searchRecipients } =
  await import('@/services/recipients/directory')

const found = async (text: string) =>
  (await searchRecipients(text)).map((e) => [e.source, e.name || e.email])

describe('the recipients of a changed address book', () => {
  beforeEach(() => {
    clearAutocompleteCache()
    book.contacts = []
    book.groups = []
    reads.book = reads.recent = 0
  })

  it('are read again after a write, keeping the recent addresses', async () => {
    expect(await found('bo')).toEqual([['recent', 'bo@recent.test']])
    book.groups = [entry('group', 'Board', '', { uid: '9', isGroup: true })]
    book.contacts = [entry('contact', 'Bob Lee', 'bob@x.test', { uid: '8' })]
    registerGroupMembers('9', ['Ann <ann@board.test>', 'ben@board.test'])
    await found('bo')
    expect(reads.book).toBe(1)

    addressBookChanged()
    expect(await found('bo')).toEqual([
      ['group', 'Board'],
      ['contact', 'Bob Lee'],
      ['recent', 'bo@recent.test'],
    ])
    const [group] = await searchRecipients('board')
    expect(group?.members).toEqual(['Ann <ann@board.test>', 'ben@board.test'])
    expect([reads.book, reads.recent]).toEqual([2, 1])
  })

  it('before the first load a change reads nothing extra', async () => {
    addressBookChanged()
    await found('bo')
    await found('bo')
    expect([reads.book, reads.recent]).toEqual([1, 1])
  })
})
