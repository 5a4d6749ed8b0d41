import { describe, expect, it } from 'vitest'
import {
  directoryFolders,
  ownFolders,
  ownerOf,
  sharedFolders,
  visibleFolderList,
} from '@/services/contacts/tree'
import { completeFromIndex, contactsByLetter, filterContacts } from '@/services/contacts/listing'
import type { ContactRecord } from '@/services/contacts/index/table'
import type { Contact } from '@/services/contacts/types'

describe('the folder tree', () => {
  const tree = (expanded: string[]) => {
    const open = new Set(expanded)
    return [
      ...ownFolders(
        { path: 'Contacts', count: 1 },
        [
          { path: 'Contacts/Work/Old', count: 0 },
          { path: 'Contacts/Work', count: 2 },
        ],
        [{ root: { path: 'Clients', count: 3 }, subs: [{ path: 'Clients/Archive', count: 1 }] }],
        open,
      ),
      ...directoryFolders([]),
      ...sharedFolders(
        [
          { path: '~bob/Team', owner: 'bob@x.test', count: 2 },
          { path: '~bob/Old', owner: 'bob@x.test', count: 1 },
        ],
        open,
      ),
    ]
  }

  it.each([
    [[], ['Contacts', 'Clients', '$directory:$domain$$', '$shared$']],
    [
      ['Contacts', '$shared$'],
      [
        'Contacts',
        'Contacts/Work',
        'Clients',
        '$directory:$domain$$',
        '$shared$',
        '$shared:bob@x.test$',
      ],
    ],
    [
      ['Contacts', 'Contacts/Work', 'Clients', '$shared$', '$shared:bob@x.test$'],
      [
        'Contacts',
        'Contacts/Work',
        'Contacts/Work/Old',
        'Clients',
        'Clients/Archive',
        '$directory:$domain$$',
        '$shared$',
        '$shared:bob@x.test$',
        '~bob/Team',
        '~bob/Old',
      ],
    ],
  ])('with %j open shows %j', (expanded, shown) => {
    expect(visibleFolderList(tree(expanded)).map((f) => f.path)).toEqual(shown)
  })

  it('sorts sub-folders by path, sets depths and sums the shared counts', () => {
    const all = tree([])
    expect(all.slice(0, 3).map((f) => [f.path, f.depth, f.hasChildren])).toEqual([
      ['Contacts', 0, true],
      ['Contacts/Work', 1, true],
      ['Contacts/Work/Old', 2, false],
    ])
    const shared = all.find((f) => f.type === 'shared-root')!
    expect(shared.count).toBe(3)
    expect(shared.children?.[0]).toMatchObject({ name: 'bob', depth: 1, count: 3 })
  })

  it.each([
    ['~bob/Team', 'x.test', 'bob@x.test'],
    ['~bob@y.test/Team', 'x.test', 'bob@y.test'],
    ['~bob/Team', '', 'bob'],
  ])('%s of a user in %j belongs to %s', (path, domain, owner) => {
    expect(ownerOf(path, domain)).toBe(owner)
  })

  it('names the domain directory when no directory book is set', () => {
    expect(directoryFolders([])).toEqual([
      expect.objectContaining({
        path: '$directory:$domain$$',
        name: 'Domain Directory',
        type: 'domain',
      }),
    ])
    expect(directoryFolders([{ baseDN: 'ou=x', name: 'X' }])[0]?.path).toBe('$directory:ou=x$')
  })
})

describe('the listed contacts', () => {
  const list: Contact[] = [
    { uid: '1', name: 'Zoe Adams', firstName: 'Zoe', lastName: 'Adams' },
    { uid: '2', name: 'Al Young', firstName: 'Al', lastName: 'Young', favorite: true },
    { uid: '3', name: 'Bea Mills', lastName: 'Mills', phones: ['+49 30 555'] },
    { uid: '4', name: '', email: 'x@y.test' },
  ]

  it.each([
    ['', 'lastName', ['2', '4', '1', '3']],
    ['', 'firstName', ['2', '4', '3', '1']],
    ['555', 'lastName', ['3']],
    ['Y.TEST', 'lastName', ['4']],
    // each text on its own: a line break never matches from one text into the next
    ['Al\nYoung', 'lastName', []],
  ] as const)('%j sorted by %s lists %j, favourites first', (q, field, uids) => {
    expect(filterContacts(list, q, field).map((c) => c.uid)).toEqual(uids)
  })

  it('groups by the first letter of the sort key, "#" for none', () => {
    const groups = contactsByLetter(filterContacts(list, '', 'lastName'), 'lastName')
    expect(groups.map((g) => [g.letter, g.contacts.map((c) => c.uid)])).toEqual([
      ['#', ['4']],
      ['A', ['1']],
      ['M', ['3']],
      ['Y', ['2']],
    ])
  })

  const row = (over: Partial<ContactRecord>): ContactRecord => ({
    mailbox: 'Contacts',
    uid: 1,
    date: 0,
    type: 'person',
    fullName: '',
    firstName: '',
    lastName: '',
    emails: '',
    phones: '',
    organization: '',
    department: '',
    title: '',
    addresses: '',
    notes: '',
    birthday: '',
    website: '',
    members: '',
    flags: '',
    hasCertificate: false,
    certificate: '',
    ...over,
  })

  it('fills only what a list entry lacks and takes longer address lists from the index', () => {
    const entry: Contact = { uid: '1', name: 'Ann', organization: 'Own', emails: ['a@x.test'] }
    expect(
      completeFromIndex(
        entry,
        row({
          organization: 'Index Org',
          title: 'CEO',
          emails: 'a@x.test, b@x.test',
          phones: '',
          addresses: 'Weg 1, Graz; Hof 2',
          hasCertificate: true,
        }),
      ),
    ).toMatchObject({
      organization: 'Own',
      title: 'CEO',
      emails: ['a@x.test', 'b@x.test'],
      addressFormatted: 'Weg 1, Graz',
      hasCertificate: true,
    })
    const group = completeFromIndex(
      { uid: '2', name: 'G', isGroup: true, members: [] },
      row({ members: 'Ann <ann@x.test>, bo@x.test' }),
    )
    expect(group.members).toEqual([
      { name: 'Ann', email: 'ann@x.test' },
      { name: '', email: 'bo@x.test' },
    ])
  })
})
