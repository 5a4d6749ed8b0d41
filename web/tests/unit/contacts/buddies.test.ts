import { describe, expect, it } from 'vitest'
import { avatarPresence } from '@/services/chat/presence'
import { shownBuddies } from '@/services/contacts/buddies'
import type { Buddy } from '@/services/chat/types'

const buddy = (name: string, presence: string, jid = `${name.toLowerCase()}@chat.test`): Buddy => ({
  jid,
  name,
  presence,
  groups: [],
  statusText: '',
  subscription: 'both',
})

describe('the buddies panel', () => {
  it('orders by presence, then name, and puts the offline ones apart', () => {
    const all = [
      buddy('Xena', 'offline'),
      buddy('Dora', 'dnd'),
      buddy('Bea', 'online'),
      buddy('Al', 'online'),
      buddy('Pia', 'on-phone'),
      buddy('Mo', 'mobile'),
      buddy('Wim', 'away'),
    ]
    const { online, offline } = shownBuddies(all, '')
    expect(online.map((b) => b.name)).toEqual(['Pia', 'Al', 'Bea', 'Mo', 'Wim', 'Dora'])
    expect(offline.map((b) => b.name)).toEqual(['Xena'])
  })

  it('finds buddies by name or address, in any case', () => {
    const all = [buddy('Anna', 'online', 'a.berg@chat.test'), buddy('Bob', 'offline')]
    expect(shownBuddies(all, 'BERG').online.map((b) => b.name)).toEqual(['Anna'])
    expect(shownBuddies(all, 'bo').offline.map((b) => b.name)).toEqual(['Bob'])
  })

  it.each([
    ['online', 'online'],
    ['mobile', 'online'],
    ['away', 'away'],
    ['xa', 'away'],
    ['dnd', 'busy'],
    ['busy', 'busy'],
    ['be-back', 'be-back'],
    ['out-lunch', 'out-lunch'],
    ['in-meeting', 'in-meeting'],
    ['on-phone', 'on-phone'],
    ['invisible', 'offline'],
  ])('shows %s with the %s dot', (presence, style) => {
    expect(avatarPresence(presence)).toBe(style)
  })
})
