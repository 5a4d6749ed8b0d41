// The tests' seed of the chat side. alice's roster: bob and tina in "Team" (tina also in
// "Management"), both ways; nora in "Friends", asked for and not yet answered. bob and tina list
// alice and each other. bob is away with a status text, tina busy; the others offline. alice has
// the seeded history (history.mjs) ending at SEED_END.
import { DOMAIN } from '../mail/store.mjs'
import { seedHistory } from './history.mjs'

/** The last line of the tests' seeded history: 5 January 2026, 12:00 local time. */
export const SEED_END = new Date(2026, 0, 5, 12, 0, 0).getTime()

const ROSTERS = {
  alice: [
    ['bob', 'both', ['Team']],
    ['tina', 'both', ['Team', 'Management']],
    ['nora', 'none', ['Friends'], 'subscribe'],
  ],
  bob: [
    ['alice', 'both', ['Colleagues']],
    ['tina', 'both', ['Colleagues']],
  ],
  tina: [
    ['alice', 'both', []],
    ['bob', 'both', []],
  ],
}

const PRESENCE = {
  bob: { presence: 'away', status: 'Back at three' },
  tina: { presence: 'busy', status: '' },
}

export function seedChat(world, chat) {
  for (const [owner, entries] of Object.entries(ROSTERS)) {
    const roster = new Map()
    for (const [peer, subscription, groups, ask] of entries) {
      const address = `${peer}@${DOMAIN}`
      const realName = world.users.get(peer).realName
      roster.set(address, { peer: address, name: realName, subscription, groups, ask })
    }
    chat.rosters.set(owner, roster)
  }
  chat.requests.set('nora', new Map([[`alice@${DOMAIN}`, SEED_END]]))
  for (const [name, presence] of Object.entries(PRESENCE))
    world.users.get(name).presence = { ...presence }
  const [alice, bob, tina] = ['alice', 'bob', 'tina'].map((n) => world.users.get(n))
  seedHistory(
    chat,
    {
      user: alice,
      userAddress: `alice@${DOMAIN}`,
      peer: bob,
      peerAddress: `bob@${DOMAIN}`,
      third: `${tina.name}@${DOMAIN}`,
    },
    SEED_END,
  )
}
