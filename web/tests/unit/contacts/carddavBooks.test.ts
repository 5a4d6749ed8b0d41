import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { NativeContact } from '@/bridge/carddav'
import {
  bookPath,
  encodeBookId,
  findBook,
  splitBookPath,
} from '@/services/contacts/carddav/bookPath'
import { fromNativeContact, toNativeContact } from '@/services/contacts/carddav/mapping'
import { installFakeHost, type FakeHost } from '../bridge/fakeHost'

vi.mock('@/services/contacts/tree', async (original) => ({
  ...(await original<typeof import('@/services/contacts/tree')>()),
  loadFolderTree: async () => [
    { path: 'Contacts', name: 'Contacts', type: 'contacts', depth: 0, count: 0 },
    { path: '$recent$', name: 'Recent', type: 'recent', depth: 0, count: 0 },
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

const { useContactsStore, BOOK_RELOAD_MS } = await import('@/stores/contacts')
const { useImapStore } = await import('@/stores/imap')

const BOOK_ID = 'https://dav.example/addressbooks/anna/Bücher+Freunde/'

function native(uid: string, fields: Partial<NativeContact> = {}): NativeContact {
  return {
    uid,
    addressbook_id: BOOK_ID,
    full_name: '',
    first_name: '',
    last_name: '',
    middle_name: '',
    name_prefix: '',
    name_suffix: '',
    nickname: '',
    emails: [],
    phones: [],
    urls: [],
    impps: [],
    organization: '',
    department: '',
    title: '',
    addresses: [],
    birthday: null,
    anniversary: null,
    notes: '',
    categories: [],
    x509_base64: '',
    photo: '',
    vcard_raw: 'BEGIN:VCARD',
    etag: '"1"',
    ...fields,
  }
}

describe('the path of an address book', () => {
  it.each([
    ['a full collection URL with non-ASCII letters', BOOK_ID],
    ['an id whose base64 holds "+" and "/"', '\u00fb\u00ff\u00fe?>'],
    ['a one-letter id (two padding characters)', 'a'],
  ])('encodes %s as unpadded base64url and finds it again', (_, id) => {
    const encoded = encodeBookId(id)
    expect(encoded).toMatch(/^[A-Za-z0-9_-]+$/)
    const bytes = Uint8Array.from(atob(encoded.replace(/-/g, '+').replace(/_/g, '/')), (c) =>
      c.charCodeAt(0),
    )
    expect(new TextDecoder().decode(bytes)).toBe(id)
    const parts = splitBookPath(bookPath('acc-1', id))
    expect(parts).toEqual({ accountId: 'acc-1', encoded })
    expect(findBook([{ id: 'other' }, { id }], parts!.encoded)).toEqual({ id })
  })

  it('refuses paths that are not books', () => {
    expect(splitBookPath('Contacts')).toBeNull()
    expect(splitBookPath('__carddav__/acc-only')).toBeNull()
  })
})

describe('contacts of an address book', () => {
  it('maps the native record to the shown contact', () => {
    const c = fromNativeContact(
      native('u1', {
        first_name: 'Anna',
        last_name: 'Berg',
        emails: [
          { label: 'work', value: 'anna@work.test' },
          { label: 'home', value: 'anna@home.test' },
        ],
        urls: [{ label: '', value: 'https://anna.test' }],
        impps: [{ label: 'xmpp', value: 'xmpp:anna@chat.test' }],
        addresses: [
          {
            label: 'home',
            street: 'Weg 1',
            city: 'Linz',
            region: '',
            postal_code: '4020',
            country: 'AT',
          },
        ],
        x509_base64: 'MII',
      }),
    )
    expect(c).toMatchObject({
      uid: 'u1',
      name: 'Anna Berg',
      email: 'anna@work.test',
      emails: ['anna@work.test', 'anna@home.test'],
      website: 'https://anna.test',
      imppAddresses: [{ type: 'xmpp', value: 'xmpp:anna@chat.test' }],
      hasCertificate: true,
      addressFormatted: 'Weg 1, Linz, 4020, AT',
    })
    expect(c.organization).toBeUndefined()
    expect(
      fromNativeContact(native('u2', { emails: [{ label: 'w', value: 'x@y.test' }] })).name,
    ).toBe('x@y.test')
    expect(fromNativeContact(native('u3')).name).toBe('u3')
  })

  it('sends the editor data with labels, empty texts and the zip as postal code', () => {
    expect(
      toNativeContact(
        {
          firstName: 'Anna',
          lastName: 'Berg',
          emails: [{ type: '', value: 'anna@work.test' }],
          phones: [{ type: 'cell', value: '+43 1' }],
          addresses: [{ type: 'home', street: 'Weg 1', state: 'OÖ', zip: '4020' }],
        },
        'u1',
        BOOK_ID,
      ),
    ).toEqual({
      uid: 'u1',
      addressbook_id: BOOK_ID,
      full_name: 'Anna Berg',
      first_name: 'Anna',
      last_name: 'Berg',
      organization: '',
      title: '',
      notes: '',
      birthday: null,
      vcard_raw: '',
      emails: [{ label: 'work', value: 'anna@work.test' }],
      phones: [{ label: 'cell', value: '+43 1' }],
      addresses: [
        {
          label: 'home',
          street: 'Weg 1',
          city: '',
          region: 'OÖ',
          postal_code: '4020',
          country: '',
        },
      ],
    })
  })
})

describe('the store with CardDAV books', () => {
  let host: FakeHost
  const path = bookPath('acc-1', BOOK_ID)
  const calls = (cmd: string) => host.calls.filter((c) => c.cmd === cmd)

  beforeEach(() => {
    host = installFakeHost()
    host.answers = {
      carddav_get_addressbooks: [{ id: BOOK_ID, name: 'Friends', writable: true }],
      carddav_get_contacts: [native('u1', { full_name: 'Anna Berg' })],
      carddav_create_contact: 'u-new',
      carddav_update_contact: null,
      carddav_delete_contact: null,
    }
    setActivePinia(createPinia())
    useImapStore().accounts = [
      {
        id: 'acc-1',
        name: 'Private',
        account_type: 'standard',
        email: 'anna@dav.test',
        imap_host: 'imap.dav.test',
        carddav_url: 'https://dav.example/',
      },
      {
        id: 'acc-2',
        name: '',
        account_type: 'standard',
        email: 'plain@mail.test',
        imap_host: 'imap.mail.test',
        carddav_url: '',
      },
    ]
  })
  afterEach(() => {
    vi.useRealTimers()
    host.uninstall()
  })

  async function openBook() {
    const store = useContactsStore()
    await store.loadFolders()
    await vi.waitFor(() => expect(store.findFolder(path)).toBeDefined())
    await store.selectFolder(path)
    return store
  }

  it('puts the books of accounts with a CardDAV address at the end of the tree', async () => {
    const store = useContactsStore()
    await store.loadFolders()
    await vi.waitFor(() => expect(store.folders.map((f) => f.path)).toContain(path))
    expect(store.folders.map((f) => [f.path, f.name])).toEqual([
      ['Contacts', 'Contacts'],
      ['$recent$', 'Recent'],
      [path, 'Friends (Private)'],
    ])
    expect(calls('carddav_get_addressbooks').map((c) => c.args.accountId)).toEqual(['acc-1'])
  })

  it('reads the chosen book and sends no server request for it', async () => {
    const store = await openBook()
    expect(store.contacts.map((c) => c.name)).toEqual(['Anna Berg'])
    expect(store.getOpenFolder()).toBeNull()
    expect(calls('carddav_get_contacts')[0]?.args).toEqual({
      accountId: 'acc-1',
      addressbookId: BOOK_ID,
    })
  })

  it('shows the native error text when the book cannot be read', async () => {
    host.answers.carddav_get_contacts = () => {
      throw 'account not configured'
    }
    const store = await openBook()
    expect(store.contacts).toEqual([])
    expect(store.error).toBe('account not configured')
  })

  it('creates and updates through the commands, then reads the book at 1.5 s and 5 s', async () => {
    const store = await openBook()
    vi.useFakeTimers()
    const uid = await store.createContact({
      displayName: 'Ben Brook',
      emails: [{ type: 'home', value: 'ben@dav.test' }],
    })
    expect(uid).toBe('u-new')
    expect(calls('carddav_create_contact')[0]?.args).toMatchObject({
      accountId: 'acc-1',
      addressbookId: BOOK_ID,
      contact: {
        uid: '',
        full_name: 'Ben Brook',
        emails: [{ label: 'home', value: 'ben@dav.test' }],
      },
    })
    expect(store.contacts.map((c) => c.name)).toEqual(['Anna Berg', 'Ben Brook'])
    await store.updateContact('u1', { displayName: 'Anna Berg-Lee', emails: [] })
    expect(calls('carddav_update_contact')[0]?.args).toMatchObject({ uid: 'u1' })
    expect(store.contacts.find((c) => c.uid === 'u1')?.name).toBe('Anna Berg-Lee')

    const reads = () => calls('carddav_get_contacts').length
    const before = reads()
    await vi.advanceTimersByTimeAsync(BOOK_RELOAD_MS[0]!)
    expect(reads()).toBe(before + 2)
    await vi.advanceTimersByTimeAsync(BOOK_RELOAD_MS[1]! - BOOK_RELOAD_MS[0]!)
    expect(reads()).toBe(before + 4)
    expect(store.contacts.map((c) => c.name)).toEqual(['Anna Berg'])
  })

  it('does not read a book again once another folder is shown', async () => {
    const store = await openBook()
    vi.useFakeTimers()
    await store.deleteContact('u1')
    await store.selectFolder('$recent$').catch(() => undefined)
    const before = calls('carddav_get_contacts').length
    await vi.advanceTimersByTimeAsync(BOOK_RELOAD_MS[1]!)
    expect(calls('carddav_get_contacts')).toHaveLength(before)
  })

  it.each([
    ['"not found" removes the card quietly', 'contact not found', true],
    ['any other error is thrown and keeps the card', 'precondition failed', false],
  ])('a delete answered %s', async (_, answer, removed) => {
    host.answers.carddav_delete_contact = () => {
      throw answer
    }
    const store = await openBook()
    const done = store.deleteContact('u1')
    if (removed) await done
    else await expect(done).rejects.toBe(answer)
    expect(store.contacts.some((c) => c.uid === 'u1')).toBe(!removed)
  })
})
