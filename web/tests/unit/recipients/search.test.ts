import { describe, expect, it } from 'vitest'
import { addRecent, addressSource, searchCache } from '@/services/recipients/search'
import { parseAddressText } from '@/services/recipients/parseAddresses'
import { entry, type RecipientCache } from '@/services/recipients/types'

const cache = (over: Partial<RecipientCache> = {}): RecipientCache => ({
  contacts: [],
  groups: [],
  recentAddresses: [],
  domainDirectory: [],
  loaded: true,
  loading: false,
  ...over,
})

describe('searchCache', () => {
  const c = cache({
    groups: [
      entry('group', 'Anna team', '', {
        uid: 'g1',
        isGroup: true,
        members: ['Carl <carl@x.example>'],
      }),
    ],
    contacts: [entry('contact', 'Anna Berg', 'anna@x.example', { uid: 'c1' })],
    recentAddresses: [
      entry('recent', '', 'ANNA@x.example'),
      entry('recent', '', 'annabel@y.example'),
    ],
    domainDirectory: [
      entry('domain', 'Hannah', 'hannah@x.example'),
      entry('domain', 'Annabel', 'annabel@y.example'),
    ],
  })
  it('lists groups first, then contacts, recent and domain entries, each address once', () => {
    expect(searchCache(c, 'ann').map((e) => [e.source, e.email || e.name])).toEqual([
      ['group', 'Anna team'],
      ['contact', 'anna@x.example'],
      ['recent', 'annabel@y.example'],
      ['domain', 'hannah@x.example'],
    ])
  })
  it('searches from one character, not for blanks, and answers at most 10', () => {
    const many = cache({
      contacts: Array.from({ length: 15 }, (_, i) => entry('contact', `P${i}`, `p${i}@x.example`)),
    })
    expect(searchCache(many, 'p')).toHaveLength(10)
    expect(searchCache(many, '   ')).toEqual([])
  })
  it('labels an address by the first source that knows it', () => {
    expect(addressSource(c, 'Anna <ANNA@x.example>').source).toBe('contact')
    expect(addressSource(c, 'carl@x.example')).toMatchObject({ source: 'group', name: 'Anna team' })
    expect(addressSource(c, 'nobody@x.example')).toEqual({ source: 'manual', icon: '' })
  })
})

describe('addRecent', () => {
  it('puts new addresses in front, once, and keeps 50', () => {
    const c = cache()
    for (let i = 0; i < 51; i++) addRecent(c, `u${i}@x.example`)
    addRecent(c, 'U50@X.example')
    addRecent(c, 'no-at-sign')
    expect(c.recentAddresses).toHaveLength(50)
    expect(c.recentAddresses[0]!.email).toBe('u50@x.example')
    expect(c.recentAddresses.some((r) => r.email === 'u0@x.example')).toBe(false)
  })
})

describe('parseAddressText', () => {
  it.each([
    ['"Bob B" <bob@x.example>, bob@x.example', [{ name: 'Bob B', email: 'bob@x.example' }]],
    ['bob@x.example; Bob <BOB@x.example>', [{ name: 'Bob', email: 'bob@x.example' }]],
    ['just words, <@x.example>, a@, x@y.example', [{ name: '', email: 'x@y.example' }]],
    ['a@b.example <a@b.example>', [{ name: '', email: 'a@b.example' }]],
    ['<c@d.example>', [{ name: '', email: 'c@d.example' }]],
  ])('%j', (text, expected) => expect(parseAddressText(text)).toEqual(expected))
})
