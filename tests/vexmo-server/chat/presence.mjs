// Presence: `presenceSet` and the `presence` elements pushed to the bound sessions of the users
// who see the changed user. The element comes in the forms servers send: the state and the status
// as children (the server's own form), as attributes, as `show` with `jid`, or bare (online).
import { child, el, esc, textOf } from '../src/xml.mjs'
import { register } from '../src/ops/registry.mjs'
import { addressOf, chatOf, pushTo, rosterOf, sees, userAt } from './state.mjs'

export const PRESENCE_FORMS = ['children', 'attributes', 'show', 'bare']

/** The `presence` element from `from` for a presence {presence, status}. */
export function presenceXml(from, { presence, status = '' }, form = 'children') {
  if (presence === 'offline') return el('presence', { peer: from, type: 'unavailable' })
  if (form === 'attributes')
    return el('presence', { peer: from, presence, status: status || undefined })
  if (form === 'show')
    return el('presence', { jid: from, show: presence, status: status || undefined })
  if (form === 'bare') return el('presence', { peer: from })
  return el(
    'presence',
    { peer: from },
    el('presence', {}, esc(presence)) + (status ? el('status', {}, esc(status)) : ''),
  )
}

/** The users (of this server) whose rosters see `user`. */
function watchersOf(world, chat, user) {
  const address = addressOf(user)
  return [...world.users.values()].filter((w) => {
    const entry = chat.rosters.get(w.name)?.get(address)
    return entry && sees(entry.subscription, 'to')
  })
}

/** Sends `from`'s presence to one user's sessions; answers how many got it. */
function presenceTo(world, chat, from, to, form) {
  return pushTo(world, chat, to, 'presence', presenceXml(addressOf(from), from.presence, form))
}

/** Sets a user's presence and sends it to everyone who sees the user. */
export function changePresence(world, user, presence, form) {
  const chat = chatOf(world)
  user.presence = { presence: presence.presence, status: presence.status ?? '' }
  user.prefs.set('presence', presencePrefs(user.presence))
  let reached = 0
  for (const w of watchersOf(world, chat, user)) reached += presenceTo(world, chat, user, w, form)
  return reached
}

/** The preference `presence` as the server keeps it: the account's current presence. */
function presencePrefs({ presence, status }) {
  return (
    el('subKey', { key: 'presence' }, esc(presence)) +
    el('subKey', { key: 'status' }, esc(status)) +
    el('subKey', { key: 'statusHistory' })
  )
}

/** The presence a user shows to `viewer`: offline unless the viewer's roster sees the user. */
export function presenceSeenBy(world, chat, viewer, address) {
  const entry = rosterOf(chat, viewer).get(address)
  const user = userAt(world, address)
  if (!user || !entry || !sees(entry.subscription, 'to')) return { presence: 'offline', status: '' }
  return user.presence
}

register('presenceSet', ({ world, user, element }) => {
  const presence = textOf(child(element, 'presence')) || 'online'
  changePresence(world, user, { presence, status: textOf(child(element, 'status')) })
  return ''
})
