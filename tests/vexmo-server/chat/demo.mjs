// The chat side of the demo (main.mjs --seed demo): bob online with the long conversation ending a
// few minutes ago, alice's contacts in "Team" and "Friends" (nora now both ways, carol from
// another server), and a request from frank waiting for alice's answer.
import { DOMAIN } from '../mail/store.mjs'
import { seedHistory } from './history.mjs'
import { chatOf, requestsOf, rosterOf } from './state.mjs'

export function seedChatDemo(world) {
  const chat = chatOf(world)
  const [alice, bob, tina, nora] = ['alice', 'bob', 'tina', 'nora'].map((n) => world.users.get(n))
  const address = (u) => `${u.name}@${DOMAIN}`
  bob.presence = { presence: 'online', status: 'Reviewing the quarterly plan' }
  const roster = rosterOf(chat, alice)
  roster.set(address(nora), {
    peer: address(nora),
    name: nora.realName,
    subscription: 'both',
    groups: ['Friends'],
  })
  rosterOf(chat, nora).set(address(alice), {
    peer: address(alice),
    name: alice.realName,
    subscription: 'both',
    groups: [],
  })
  requestsOf(chat, nora).delete(address(alice))
  roster.set('carol@partner.example', {
    peer: 'carol@partner.example',
    name: 'Carol Chen',
    subscription: 'both',
    groups: ['Friends'],
  })
  requestsOf(chat, alice).set('frank@partner.example', Date.now())
  seedHistory(
    chat,
    {
      user: alice,
      userAddress: address(alice),
      peer: bob,
      peerAddress: address(bob),
      third: address(tina),
    },
    Date.now() - 300000,
  )
}
