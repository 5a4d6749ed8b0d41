// The roster: `rosterList` and `rosterSet`, with the subscription handshake between the users of
// this server. Every change of an entry is pushed as `rosterItem` to its owner's bound sessions;
// a request to see a user reaches that user as `presence` of type "subscribe". A user who already
// lists the asking user (added them, so wants them as a contact) grants the request at once.
import { childElements, el, esc, textOf } from '../src/xml.mjs'
import { register, VexmoError } from '../src/ops/registry.mjs'
import {
  addressFor,
  addressOf,
  chatOf,
  entryFor,
  pushTo,
  requestsOf,
  rosterOf,
  sees,
  userAt,
  withDirection,
  withoutDirection,
} from './state.mjs'
import { presenceSeenBy, presenceXml } from './presence.mjs'

export function rosterItemXml(entry, extra = {}) {
  return el(
    'rosterItem',
    {
      ...extra,
      peer: entry.peer,
      name: entry.name,
      subscription: entry.subscription,
      ask: entry.ask,
    },
    entry.groups.map((g) => el('group', {}, esc(g))).join(''),
  )
}

export function subscribeXml(from) {
  return el('presence', { peer: from, type: 'subscribe' })
}

/** Queues the push of the owner's entry for `address` (or of its removal): sent, in its final
 * form and once, when the change is done (`changeRoster`). */
function touch(chat, owner, address) {
  chat.outbox.push({ owner, address })
}

/** Queues an element for a user's bound sessions, in order with the entries' pushes. */
function send(chat, user, xml) {
  chat.outbox.push({ owner: user, xml })
}

/** Runs a roster change, then pushes what it changed. */
export function changeRoster(world, change) {
  const chat = chatOf(world)
  chat.outbox = []
  const result = change()
  const seen = new Set()
  for (const item of chat.outbox) {
    let xml = item.xml
    if (!xml) {
      const key = `${item.owner.name}\n${item.address}`
      if (seen.has(key)) continue
      seen.add(key)
      const entry = rosterOf(chat, item.owner).get(item.address)
      xml = entry
        ? rosterItemXml(entry)
        : el('rosterItem', { peer: item.address, subscription: 'remove' })
    }
    pushTo(world, chat, item.owner, 'presence', xml)
  }
  chat.outbox = []
  return result
}

/** Changes one direction of the entry of `owner` for `address` (when the owner is a user here). */
function setDirection(world, chat, owner, address, direction, on) {
  if (!owner) return
  const entry = on ? entryFor(world, chat, owner, address) : rosterOf(chat, owner).get(address)
  if (!entry) return
  entry.subscription = (on ? withDirection : withoutDirection)(entry.subscription, direction)
  if (direction === 'to') delete entry.ask
  touch(chat, owner, address)
}

/** `asker` (a user, or a foreign address) asks to see `target` (a user, or a foreign address). */
export function askToSee(world, asker, target) {
  const chat = chatOf(world)
  const askerAddress = typeof asker === 'string' ? asker : addressOf(asker)
  const targetAddress = typeof target === 'string' ? target : addressOf(target)
  const askerUser = userAt(world, askerAddress)
  const targetUser = userAt(world, targetAddress)
  const entry = askerUser && entryFor(world, chat, askerUser, targetAddress)
  if (entry && sees(entry.subscription, 'to')) return
  if (askerUser && targetUser && rosterOf(chat, targetUser).has(askerAddress)) {
    grant(world, targetUser, askerAddress)
    return
  }
  if (entry) {
    entry.ask = 'subscribe'
    touch(chat, askerUser, targetAddress)
  }
  if (targetUser) {
    requestsOf(chat, targetUser).set(askerAddress, Date.now())
    send(chat, targetUser, subscribeXml(askerAddress))
  }
}

/** `owner` lets `address` see them (answering a request, or unasked). */
export function grant(world, owner, address) {
  const chat = chatOf(world)
  requestsOf(chat, owner).delete(address)
  setDirection(world, chat, owner, address, 'from', true)
  const peer = userAt(world, address)
  setDirection(world, chat, peer, addressOf(owner), 'to', true)
  if (peer && owner.presence.presence !== 'offline')
    send(chat, peer, presenceXml(addressOf(owner), owner.presence))
}

/** `owner` stops `address` from seeing them (refusing a request, or cancelling). */
function refuse(world, owner, address) {
  const chat = chatOf(world)
  requestsOf(chat, owner).delete(address)
  setDirection(world, chat, owner, address, 'from', false)
  const peer = userAt(world, address)
  if (!peer) return
  const wasSeeing = sees(rosterOf(chat, peer).get(addressOf(owner))?.subscription, 'to')
  setDirection(world, chat, peer, addressOf(owner), 'to', false)
  send(chat, peer, el('presence', { peer: addressOf(owner), type: 'unsubscribed' }))
  if (wasSeeing) presenceToGone(chat, addressOf(owner), peer)
}

function presenceToGone(chat, from, to) {
  send(chat, to, presenceXml(from, { presence: 'offline' }))
}

/** `owner` stops seeing `address`. */
function stopSeeing(world, owner, address) {
  const chat = chatOf(world)
  setDirection(world, chat, owner, address, 'to', false)
  const peer = userAt(world, address)
  setDirection(world, chat, peer, addressOf(owner), 'from', false)
}

/** `owner` drops `address` from the roster: both directions end, requests either way too. */
function removeEntry(world, owner, address) {
  const chat = chatOf(world)
  const entry = rosterOf(chat, owner).get(address)
  requestsOf(chat, owner).delete(address)
  const peer = userAt(world, address)
  if (peer) {
    requestsOf(chat, peer).delete(addressOf(owner))
    const peerEntry = rosterOf(chat, peer).get(addressOf(owner))
    if (peerEntry) {
      const wasSeeing = sees(peerEntry.subscription, 'to')
      peerEntry.subscription = 'none'
      delete peerEntry.ask
      touch(chat, peer, addressOf(owner))
      if (wasSeeing) presenceToGone(chat, addressOf(owner), peer)
    }
  }
  if (!entry) return
  rosterOf(chat, owner).delete(address)
  touch(chat, owner, address)
}

const SUBSCRIPTIONS = {
  update: () => {},
  subscribe: (world, user, address) => askToSee(world, user, address),
  subscribed: (world, user, address) => grant(world, user, address),
  subBoth: (world, user, address) => {
    const chat = chatOf(world)
    if (requestsOf(chat, user).has(address)) grant(world, user, address)
    askToSee(world, user, address)
  },
  unsubscribe: (world, user, address) => stopSeeing(world, user, address),
  unsubscribed: (world, user, address) => refuse(world, user, address),
}

// The modes that put the peer on the roster; answering or cancelling a subscription does not.
const LISTING = ['update', 'subscribe', 'subBoth']

register('rosterList', ({ world, user, id }) => {
  const chat = chatOf(world)
  const items = [...rosterOf(chat, user).values()].map((entry) => {
    const { presence, status } = presenceSeenBy(world, chat, user, entry.peer)
    return rosterItemXml(entry, { id, presence, status: status || undefined })
  })
  const requests = [...requestsOf(chat, user).keys()].map((from) =>
    el('presence', { id, peer: from, type: 'subscribe' }),
  )
  return items.join('') + requests.join('')
})

register('rosterSet', ({ world, user, attrs, element }) => {
  const address = addressFor(world, attrs.peer)
  if (!address) throw new VexmoError('peer is required')
  if (address === addressOf(user)) throw new VexmoError('cannot add yourself to the roster')
  const mode = attrs.subscription ?? 'update'
  if (mode === 'remove') {
    changeRoster(world, () => removeEntry(world, user, address))
    return ''
  }
  const change = SUBSCRIPTIONS[mode]
  if (!change) throw new VexmoError(`unknown subscription mode: ${mode}`)
  const chat = chatOf(world)
  const groups = childElements(element)
    .filter((c) => c.tagName === 'group')
    .map(textOf)
    .filter(Boolean)
  changeRoster(world, () => {
    const entry = LISTING.includes(mode)
      ? entryFor(world, chat, user, address)
      : rosterOf(chat, user).get(address)
    if (entry) {
      if (mode === 'update' || groups.length > 0) entry.groups = groups
      if (attrs.name) entry.name = attrs.name
      touch(chat, user, address)
    }
    change(world, user, address)
  })
  return ''
})

const ENTRY_SUBSCRIPTIONS = ['none', 'to', 'from', 'both', 'remove']

/** Sets (or with subscription "remove" drops) an entry as another client of the owner would;
 * `ask` null clears a pending request. */
export function putEntry(world, owner, address, { name, subscription, groups, ask }) {
  if (subscription !== undefined && !ENTRY_SUBSCRIPTIONS.includes(subscription))
    throw new Error(`subscription must be one of ${ENTRY_SUBSCRIPTIONS.join(', ')}`)
  return changeRoster(world, () => {
    const chat = chatOf(world)
    touch(chat, owner, address)
    if (subscription === 'remove') return rosterOf(chat, owner).delete(address)
    const entry = entryFor(world, chat, owner, address)
    if (name !== undefined) entry.name = name
    if (subscription !== undefined) entry.subscription = subscription
    if (groups !== undefined) entry.groups = [...groups]
    if (ask === null) delete entry.ask
    else if (ask !== undefined) entry.ask = ask
    return { ...entry }
  })
}
