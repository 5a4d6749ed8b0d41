// Mailboxes left open by an earlier client: a test names a mailbox and the handles that hold it
// (control "in-use"); `mailboxRemove` of it then fails with "mailbox is in use" until the page
// closes those handles with `folderClose`. The cleanup of address-book pseudo-folders that an
// older page created on the server meets this. Other mailboxes are removed while open, as the
// contacts view removes the folder it shows.
import { operations, register, VexmoError } from '../src/ops/registry.mjs'
import { contactsState } from './state.mjs'

export const IN_USE = 'mailbox is in use'

const key = (user, mailbox) => `${user}\u0000${mailbox}`

/** Marks `mailbox` of `user` as held by `handles`. */
export function holdMailbox(world, user, mailbox, handles) {
  contactsState(world).held.set(key(user, mailbox), new Set(handles))
}

const plainRemove = operations.get('mailboxRemove')
const plainClose = operations.get('folderClose')
if (!plainRemove || !plainClose)
  throw new Error('the mail requests must be registered before the held mailboxes')

register('mailboxRemove', (ctx) => {
  const holders = contactsState(ctx.world).held.get(key(ctx.user.name, ctx.attrs.mailbox))
  if (holders?.size > 0) throw new VexmoError(IN_USE)
  return plainRemove.handler(ctx)
})

register('folderClose', (ctx) => {
  for (const [k, holders] of contactsState(ctx.world).held)
    if (k.startsWith(key(ctx.user.name, ''))) holders.delete(ctx.attrs.folder)
  return plainClose.handler(ctx)
})
