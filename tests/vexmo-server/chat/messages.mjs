// Messages and signal bindings. `signalBind` binds a session to the user's chat signals: `readIM`
// for messages, `presence` for presence and roster pushes; binding sends the roster again (its
// entries, the open subscription requests and the presence of everyone the user sees) and the
// messages that arrived while no session was bound. `sendIM` logs a message on both sides and
// delivers it as `readIM` to the peer's bound sessions; chat states (typing) are delivered only.
import { XMLSerializer } from '@xmldom/xmldom'
import { childElements, el, esc, textOf } from '../src/xml.mjs'
import { register, VexmoError } from '../src/ops/registry.mjs'
import { DELAYED, compactUtc, imLogs, logLine } from './logs.mjs'
import { presenceXml } from './presence.mjs'
import { rosterItemXml, subscribeXml } from './roster.mjs'
import {
  addressOf,
  bare,
  boundSessions,
  chatOf,
  requestsOf,
  rosterOf,
  sees,
  userAt,
} from './state.mjs'

const BIND_REFUSED = 'signal binding refused'
export const CHAT_STATES = ['active', 'composing', 'paused', 'inactive', 'gone']
const CHAT_STATES_NS = 'http://jabber.org/protocol/chatstates'
const XHTML_IM_NS = 'http://jabber.org/protocol/xhtml-im'
const XHTML_NS = 'http://www.w3.org/1999/xhtml'

const serializer = new XMLSerializer()

/** The `readIM` element of a message {text, html, state} from `from`. */
export function readImXml(from, { text, html, state, type = 'chat', subject, messageId, delay }) {
  let inner = ''
  if (text) inner += el('body', {}, esc(text))
  if (html) inner += html
  if (state) inner += el(state, { xmlns: CHAT_STATES_NS })
  if (delay) inner += el('delay', { xmlns: 'urn:xmpp:delay', stamp: compactUtc(delay) })
  return el('readIM', { peer: from, type, subject, messageId }, inner)
}

/** The `html` element of a message text given as HTML. */
export function htmlXml(html) {
  return el('html', { xmlns: XHTML_IM_NS }, el('body', { xmlns: XHTML_NS }, html))
}

/**
 * Delivers a message from the address `from` to the user `to`: a text is logged on both sides
 * (on the sender's only when the sender is a user here) and, without a bound session, kept for
 * the next binding and written to "delayed.log"; a chat state alone reaches bound sessions only.
 * `copies` > 1 delivers the same element again, as a server that repeats a message does.
 */
export function deliver(world, from, to, message, copies = 1) {
  const chat = chatOf(world)
  const now = Date.now()
  chat.messages += 1
  const messageId = `im${chat.messages}`
  const text = message.text ? String(message.text) : ''
  const toAddress = addressOf(to)
  if (text) {
    const sender = userAt(world, from)
    if (sender) imLogs(chat, sender).append(`${toAddress}.log`, logLine(now, false, text), now)
    imLogs(chat, to).append(`${from}.log`, logLine(now, true, text), now)
  }
  const sessions = boundSessions(world, chat, to, 'readIM')
  const xml = readImXml(from, { ...message, text, messageId })
  for (const s of sessions) for (let i = 0; i < copies; i += 1) s.push(xml)
  const queued = sessions.length === 0 && text !== ''
  if (queued) {
    const waiting = chat.offline.get(to.name) ?? []
    waiting.push(readImXml(from, { ...message, text, messageId, delay: now }))
    chat.offline.set(to.name, waiting)
    imLogs(chat, to).append(DELAYED, logLine(now, true, `<${from}>${text}`), now)
  }
  return { messageId, delivered: sessions.length, queued }
}

register('signalBind', ({ world, session, user, attrs }) => {
  const chat = chatOf(world)
  const rule = chat.bindFailures.find((r) => !r.user || r.user === user.name)
  if (rule) {
    rule.count -= 1
    if (rule.count <= 0) chat.bindFailures.splice(chat.bindFailures.indexOf(rule), 1)
    throw new VexmoError(rule.error ?? BIND_REFUSED)
  }
  if (!attrs.clientID) throw new VexmoError('clientID is required')
  const binding = {
    clientID: attrs.clientID,
    readIM: attrs.readIM === 'yes',
    presence: attrs.presence === 'yes',
  }
  chat.bindings.set(session, binding)
  if (binding.presence) {
    for (const entry of rosterOf(chat, user).values()) session.push(rosterItemXml(entry))
    for (const from of requestsOf(chat, user).keys()) session.push(subscribeXml(from))
    for (const entry of rosterOf(chat, user).values()) {
      const peer = userAt(world, entry.peer)
      if (peer && sees(entry.subscription, 'to') && peer.presence.presence !== 'offline')
        session.push(presenceXml(entry.peer, peer.presence))
    }
  }
  if (binding.readIM) {
    for (const xml of chat.offline.get(user.name) ?? []) session.push(xml)
    chat.offline.delete(user.name)
  }
  return el('signalBind', { id: attrs.id, clientID: binding.clientID })
})

register('signalUnbind', ({ world, session }) => {
  chatOf(world).bindings.delete(session)
  return ''
})

register('sendIM', ({ world, user, attrs, element }) => {
  const address = bare(attrs.peer)
  if (!address) throw new VexmoError('peer is required')
  const to = userAt(world, address)
  if (!to) throw new VexmoError(`unknown peer: ${address}`)
  const children = childElements(element)
  const body = children.find((c) => c.tagName === 'body')
  const html = children.find((c) => c.localName === 'html')
  const state = children.find((c) => CHAT_STATES.includes(c.localName))
  const text = body ? textOf(body) : ''
  if (!text && !state) throw new VexmoError('empty message')
  const { messageId } = deliver(world, addressOf(user), to, {
    text,
    html: html && serializer.serializeToString(html),
    state: state?.localName,
    type: attrs.type ?? 'chat',
    subject: attrs.subject,
  })
  return el('sendIM', { id: attrs.id, messageId })
})
