// The contact requests: `contactAppend` writes a card (replacing an item when asked), and on an
// open contact mailbox `messageMark`, `messageRemove` and `messageMove` report each item they
// change. Other mailboxes keep the mail side's handling of those three.
import { XMLSerializer } from '@xmldom/xmldom'
import { operations, VexmoError } from '../src/ops/registry.mjs'
import { contactOp } from './register.mjs'
import { childElements, el, textOf } from '../src/xml.mjs'
import { appendMessage, removeMessage, resolveMailbox, setFlags } from '../mail/store.mjs'
import { isCardElement } from './card.mjs'
import { CONTACT_CLASS, appendCard } from './items.mjs'
import { reportChanges } from './reports.mjs'
import { contactsState } from './state.mjs'

export const NO_CARD = 'no vCard to store'
export const OLD_GONE = 'the contact to replace does not exist'
const NOT_OPEN = 'folder has not been opened'

const serializer = new XMLSerializer()

function uidsOf(element) {
  return childElements(element)
    .filter((c) => c.tagName === 'UID')
    .map((c) => Number(textOf(c)))
}

function target(world, user, path) {
  const hit = resolveMailbox(world, user, path)
  if (!hit) throw new VexmoError(`unknown mailbox ${path}`)
  return hit
}

contactOp('contactAppend', ({ world, session, user, attrs, element, id }) => {
  const view = attrs.folder === undefined ? null : session.mailHandles?.get(attrs.folder)
  if (view === undefined) throw new VexmoError(NOT_OPEN)
  const path = attrs.targetMailbox ?? view?.path ?? ''
  const { owner, mailbox } = target(world, user, path)
  const card = childElements(element).find(isCardElement)
  const text = card ? '' : (element.textContent ?? '').trim()
  if (!card && !text.startsWith('BEGIN:VCARD')) throw new VexmoError(NO_CARD)
  const body = card ? serializer.serializeToString(card) : text
  const replaced =
    attrs.replacesUID === undefined ? null : mailbox.messages.get(Number(attrs.replacesUID))
  if (attrs.replacesUID !== undefined && !replaced && attrs.checkOld === 'yes')
    throw new VexmoError(OLD_GONE)
  // a replacement keeps the item's flags (a favourite stays one)
  const message = appendCard(world, owner, mailbox, body, {
    xml: Boolean(card),
    flags: replaced?.flags ?? [],
  })
  const changes = []
  if (replaced && removeMessage(mailbox, replaced.uid))
    changes.push({ mode: 'removed', uid: replaced.uid })
  changes.push({ mode: 'added', uid: message.uid, message })
  contactsState(world).appended.push({
    user: user.name,
    mailbox: path,
    uid: message.uid,
    replacesUID: attrs.replacesUID ?? null,
    checkOld: attrs.checkOld ?? null,
    body,
  })
  reportChanges(world, owner, mailbox, changes)
  return attrs.report === 'uid' ? el('messageAdded', { id, UID: String(message.uid) }) : ''
})

/** Runs `handler(ctx, view)` for a request on an open contact mailbox, else the mail side's. */
function onContactView(name, handler) {
  const plain = operations.get(name)
  if (!plain) throw new Error(`the mail requests must be registered before ${name}`)
  contactOp(name, (ctx) => {
    const view = ctx.session.mailHandles?.get(ctx.attrs.folder ?? '')
    return view?.mailbox.mailboxClass === CONTACT_CLASS ? handler(ctx, view) : plain.handler(ctx)
  })
}

// "Flagged" sets, "Unflagged" or "-Flagged" clears; mode "delete" clears the named flags.
const FLAG_WORDS = { Read: ['Seen', true], Unread: ['Seen', false], Unflagged: ['Flagged', false] }

onContactView('messageMark', ({ world, attrs, element }, view) => {
  const words = (attrs.flags ?? '')
    .split(',')
    .map((w) => w.trim())
    .filter(Boolean)
    .map(
      (w) =>
        FLAG_WORDS[w] ?? (w.startsWith('-') ? [w.slice(1), false] : [w, attrs.mode !== 'delete']),
    )
  const changes = []
  for (const uid of uidsOf(element)) {
    const message = view.mailbox.messages.get(uid)
    if (!message) continue
    let flags = message.flags
    for (const [flag, on] of words) flags = on ? [...flags, flag] : flags.filter((f) => f !== flag)
    setFlags(view.mailbox, message, flags)
    changes.push({ mode: 'updated', uid, message })
  }
  reportChanges(world, view.owner, view.mailbox, changes)
  return ''
})

onContactView('messageRemove', ({ world, element }, view) => {
  const changes = uidsOf(element)
    .filter((uid) => removeMessage(view.mailbox, uid))
    .map((uid) => ({ mode: 'removed', uid }))
  reportChanges(world, view.owner, view.mailbox, changes)
  return ''
})

onContactView('messageMove', ({ world, user, attrs, element, id }, view) => {
  const to = target(world, user, attrs.targetMailbox)
  const added = []
  const removed = []
  let out = ''
  for (const uid of uidsOf(element)) {
    const message = view.mailbox.messages.get(uid)
    if (!message) continue
    const copy = appendMessage(world, to.owner, to.mailbox, {
      mime: message.mime,
      flags: message.flags,
      date: message.date,
    })
    removeMessage(view.mailbox, uid)
    added.push({ mode: 'added', uid: copy.uid, message: copy })
    removed.push({ mode: 'removed', uid })
    if (attrs.report === 'uid') out += el('messageAdded', { id, UID: String(copy.uid) })
  }
  reportChanges(world, view.owner, view.mailbox, removed)
  reportChanges(world, to.owner, to.mailbox, added)
  return out
})
