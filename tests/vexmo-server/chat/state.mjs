// The chat side's state per world: rosters with their subscriptions, the subscription requests
// waiting for an answer, each session's signal binding, messages kept for users without a bound
// session and the controls' settings. A reset gives the world a new user map, and with it a
// freshly seeded state.
import { DOMAIN } from '../mail/store.mjs'
import { seedChat } from './seed.mjs'

const states = new WeakMap()

export function chatOf(world) {
  let s = states.get(world.users)
  if (!s) {
    s = {
      rosters: new Map(), // user name → Map address → {peer, name, subscription, groups, ask}
      requests: new Map(), // user name → Map address → time asked (who wants to see the user)
      bindings: new Map(), // session → {clientID, readIM, presence}
      offline: new Map(), // user name → [readIM XML] kept until the next binding for messages
      logs: new Map(), // user name → Map file name → {bytes, modified}
      bindFailures: [], // {user, count, error}
      presenceForm: 'mixed',
      messages: 0,
    }
    states.set(world.users, s)
    seedChat(world, s)
  }
  return s
}

export function addressOf(user) {
  return `${user.name}@${DOMAIN}`
}

/** The bare form of an address: before any "/", trimmed, lower case. */
export function bare(address) {
  return String(address ?? '')
    .split('/')[0]
    .trim()
    .toLowerCase()
}

/** The server's user of an address ("bob@example.test", or plain "bob"), else null. */
export function userAt(world, address) {
  const a = bare(address)
  const local = a.endsWith(`@${DOMAIN}`) ? a.slice(0, -DOMAIN.length - 1) : a
  if (local.includes('@')) return null
  return world.users.get(local) ?? null
}

/** The address of a user named by name or address; other addresses stay as they are. */
export function addressFor(world, nameOrAddress) {
  const user = userAt(world, nameOrAddress)
  return user ? addressOf(user) : bare(nameOrAddress)
}

export function rosterOf(chat, user) {
  let r = chat.rosters.get(user.name)
  if (!r) {
    r = new Map()
    chat.rosters.set(user.name, r)
  }
  return r
}

export function requestsOf(chat, user) {
  let r = chat.requests.get(user.name)
  if (!r) {
    r = new Map()
    chat.requests.set(user.name, r)
  }
  return r
}

/** The display name a new roster entry gets: the user's real name, else the local part. */
function defaultName(world, address) {
  return userAt(world, address)?.realName || address.split('@')[0]
}

/** The user's entry for an address, made (subscription "none") when missing. */
export function entryFor(world, chat, user, address) {
  const roster = rosterOf(chat, user)
  let entry = roster.get(address)
  if (!entry) {
    entry = { peer: address, name: defaultName(world, address), subscription: 'none', groups: [] }
    roster.set(address, entry)
  }
  return entry
}

// Subscriptions as directions: "to" (the owner sees the peer), "from" (the peer sees the owner).
export function sees(subscription, direction) {
  return subscription === 'both' || subscription === direction
}

export function withDirection(subscription, direction) {
  if (sees(subscription, direction)) return subscription
  return subscription === 'none' ? direction : 'both'
}

export function withoutDirection(subscription, direction) {
  if (subscription === 'both') return direction === 'to' ? 'from' : 'to'
  return subscription === direction ? 'none' : subscription
}

/** The live sessions of a user bound for `kind` ("readIM" or "presence"). */
export function boundSessions(world, chat, user, kind) {
  return [...world.sessions.values()].filter(
    (s) => !s.ended && s.user === user && chat.bindings.get(s)?.[kind],
  )
}

export function pushTo(world, chat, user, kind, xml) {
  const sessions = boundSessions(world, chat, user, kind)
  for (const s of sessions) s.push(xml)
  return sessions.length
}
