import { describe, expect, it } from 'vitest'
import type { ElementObject } from '@/protocol/xml'
import { avatarPresence, bareAddress, compareBuddies, presenceOf } from '@/services/chat/presence'
import type { Buddy } from '@/services/chat/types'

const el = (rest: Partial<ElementObject> = {}): ElementObject => ({ _tagName: 'presence', ...rest })
const child = (tag: string, text: string): ElementObject => ({ _tagName: tag, _text: text })

describe('a presence element', () => {
  it.each<[string, ElementObject, string, string]>([
    ['no type and no children is online', el({ peer: 'bob@x' }), 'online', ''],
    ['unavailable is offline', el({ type: 'unavailable', presence: 'busy' }), 'offline', ''],
    [
      'children give presence and status',
      el({ _children: [child('presence', 'away'), child('status', 'Back at three')] }),
      'away',
      'Back at three',
    ],
    ['the presence attribute', el({ presence: 'busy', status: 'Call' }), 'busy', 'Call'],
    ['the show attribute', el({ show: 'dnd' }), 'dnd', ''],
    ['presence before show', el({ presence: 'xa', show: 'dnd' }), 'xa', ''],
    [
      'an offline child without type falls back to the attributes',
      el({ show: 'away', _children: [child('presence', 'offline')] }),
      'away',
      '',
    ],
    [
      'an element with another type keeps offline',
      el({ type: 'probe', show: 'away' }),
      'offline',
      '',
    ],
    [
      'the status child wins over the attribute',
      el({ status: 'a', _children: [child('status', 'b')] }),
      'online',
      'b',
    ],
  ])('%s', (_case, element, presence, statusText) => {
    expect(presenceOf(element)).toEqual({ presence, statusText })
  })
})

describe('contact order', () => {
  const buddy = (name: string, presence: string): Buddy => ({
    jid: `${name}@x`,
    name,
    groups: [],
    presence,
    statusText: '',
    subscription: 'both',
  })

  it('sorts unknown values first, then by the presence order, then by name', () => {
    const sorted = [
      buddy('eve', 'offline'),
      buddy('dan', 'dnd'),
      buddy('cy', 'busy'),
      buddy('bea', 'online'),
      buddy('al', 'online'),
      buddy('zed', 'chatty'),
      buddy('fay', 'on-phone'),
    ].sort(compareBuddies)
    expect(sorted.map((b) => b.name)).toEqual(['zed', 'fay', 'al', 'bea', 'cy', 'dan', 'eve'])
  })

  it('keys presence by the bare address in lower case', () => {
    expect(bareAddress(' Bob@Example.TEST/desk ')).toBe('bob@example.test')
  })

  it.each([
    ['mobile', 'online'],
    ['xa', 'away'],
    ['dnd', 'busy'],
    ['out-lunch', 'out-lunch'],
    ['chatty', 'offline'],
  ])('an avatar shows %s as %s', (value, shown) => {
    expect(avatarPresence(value)).toBe(shown)
  })
})
