// messageSubmit and messageAppend with an EMail tree (the S/MIME unlock they may need is the
// settings side's).
import { child } from '../src/xml.mjs'
import { register, VexmoError } from '../src/ops/registry.mjs'
import { deliverSubmitted } from '../mail/delivery.mjs'
import { announce } from '../mail/ops.mjs'
import { appendMessage, removeMessage, resolveMailbox } from '../mail/store.mjs'
import { mimeOfEmail } from './emailMime.mjs'

function target(ctx, path) {
  if (path.startsWith('~') && ctx.world.composeRefuseGrantor)
    throw new VexmoError(`cannot file into ${path}`)
  const hit = resolveMailbox(ctx.world, ctx.user, path)
  if (!hit) throw new VexmoError(`unknown mailbox ${path}`)
  return hit
}

/** Sends the tree: local recipients get a copy, outside ones are recorded; a copy is filed. */
export function submitEmail(ctx, email) {
  const built = mimeOfEmail(ctx, email)
  const path = ctx.attrs.targetMailbox
  const filed = path ? target(ctx, path) : null
  deliverSubmitted(ctx.world, ctx.user, built.mime, built.envelope)
  ctx.world.composeSubmissions ??= []
  ctx.world.composeSubmissions.push({
    sender: ctx.user.name,
    envelope: built.envelope,
    structure: built.structure,
    mime: built.mime,
    targetMailbox: path ?? null,
    useDSN: ctx.attrs.useDSN ?? null,
  })
  if (filed) {
    const message = appendMessage(ctx.world, filed.owner, filed.mailbox, {
      mime: built.mime,
      flags: ['Seen'],
    })
    announce(ctx.world, filed.owner, filed.mailbox, { mode: 'added', message }, ctx.session)
  }
  return ''
}

/** Files the tree in a mailbox, replacing `replacesUID` there. */
export function appendEmail(ctx, email) {
  const path = ctx.attrs.mailbox ?? ctx.attrs.folder ?? ''
  const view = ctx.session.mailHandles?.get(path)
  const { owner, mailbox } = view ?? target(ctx, path)
  const built = mimeOfEmail({ ...ctx, session: ctx.session }, email)
  const flags = (ctx.attrs.flags ?? '')
    .split(',')
    .map((f) => f.trim())
    .filter(Boolean)
  const message = appendMessage(ctx.world, owner, mailbox, {
    mime: built.mime,
    flags,
  })
  announce(ctx.world, owner, mailbox, { mode: 'added', message }, ctx.session)
  const replaced = Number(ctx.attrs.replacesUID)
  if (replaced && removeMessage(mailbox, replaced))
    announce(ctx.world, owner, mailbox, { mode: 'removed', uid: replaced }, ctx.session)
  return `<messageAdded id="${ctx.id}" UID="${message.uid}"/>`
}

export const emailOf = (element) => child(element, 'EMail')
