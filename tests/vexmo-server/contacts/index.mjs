// The contacts side of the test server: contact mailboxes of cards (items.mjs), their requests
// (ops.mjs), the recent addresses and the directory (directory.mjs), the contacts index file and
// its task command (indexDb.mjs, indexTask.mjs), mailboxes held open by an earlier client
// (inUse.mjs), the tests' address books (seed.mjs), and the control commands under
// /control/contacts/.
import './ops.mjs'
import './directory.mjs'
import './seed.mjs'
import './indexTask.mjs'
import { holdMailbox } from './inUse.mjs'
import { mailOf } from '../mail/store.mjs'
import { areaControl } from '../src/areaControl.mjs'
import { cardXml, groupXml } from './cards.mjs'
import { buildContactsDb } from './indexDb.mjs'
import { appendCard } from './items.mjs'
import { contactsState } from './state.mjs'

/** The bytes of "<session>/DOWNLOAD/private/index/contacts.db", or null for other paths and
 * while the index is withheld. */
export function contactsIndexFile(world, session, rest) {
  if (rest !== 'DOWNLOAD/private/index/contacts.db') return null
  if (contactsState(world).index.withhold) return null
  return buildContactsDb(world, session.user)
}

function userOf(world, name) {
  const user = world.users.get(name ?? 'alice')
  if (!user) throw new Error(`unknown user ${name}`)
  return user
}

function bookOf(world, user, path) {
  const mailbox = mailOf(world, user).mailboxes.get(path)
  if (!mailbox) throw new Error(`unknown mailbox ${path}`)
  return mailbox
}

/** POST /control/contacts/set {user, mailbox ("Contacts"), contacts: [{name, email}], groups:
 * [{name, members: [{cn, email}]}], recent: [address], directory: [{cn, mail, displayName}]};
 * the demo seed too. Contacts and groups are stored as cards. */
export function setContacts(world, body) {
  const user = userOf(world, body.user)
  const mailbox = bookOf(world, user, body.mailbox ?? 'Contacts')
  const s = contactsState(world)
  for (const c of body.contacts ?? []) {
    const words = (c.name ?? '').trim().split(/\s+/)
    const card = cardXml({
      fn: c.name ?? '',
      given: words.length > 1 ? words[0] : '',
      family: words.length > 1 ? words.slice(1).join(' ') : words[0],
      emails: c.email ? [c.email] : [],
    })
    appendCard(world, user, mailbox, card, { xml: true })
  }
  for (const g of body.groups ?? [])
    appendCard(world, user, mailbox, groupXml({ name: g.name ?? '', members: g.members ?? [] }), {
      xml: true,
    })
  if (body.recent) s.recent.set(user.name, [...body.recent])
  if (body.directory) s.directory.push(...body.directory)
  return { ok: true }
}

const commands = {
  set: setContacts,
  // {user, mailbox, cards: [XML element text or vCard text]}: answers their UIDs
  cards(world, body) {
    const user = userOf(world, body.user)
    const mailbox = bookOf(world, user, body.mailbox ?? 'Contacts')
    const uids = (body.cards ?? []).map(
      (card) => appendCard(world, user, mailbox, card, { xml: card.trim().startsWith('<') }).uid,
    )
    return { uids }
  },
  // {user, mailbox, handles}: removing the mailbox fails until the page closes these handles
  'in-use'(world, body) {
    const user = userOf(world, body.user)
    bookOf(world, user, body.mailbox)
    holdMailbox(world, user.name, body.mailbox, body.handles ?? [])
    return {}
  },
  // {withhold, silent}: the index file answers 404; the index task never answers
  index(world, body) {
    const settings = contactsState(world).index
    for (const key of Object.keys(settings))
      if (body[key] !== undefined) settings[key] = Boolean(body[key])
    return settings
  },
}

const queries = {
  // ?user: the cards `contactAppend` stored, as sent, oldest first
  appended: (world, url) => {
    const user = url.searchParams.get('user')
    return contactsState(world).appended.filter((a) => !user || a.user === user)
  },
  index: (world) => contactsState(world).index,
}

export const handleContactsControl = areaControl('contacts', commands, queries)
