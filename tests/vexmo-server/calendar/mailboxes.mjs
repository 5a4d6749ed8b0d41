// Mailbox requests on other users' mailboxes ("~owner/path") under their access lists, and the
// refusal to remove a mailbox that has sub-mailboxes unless `children` is "yes":
// - `mailboxList` of one "~owner/path" lists it only with the right "l";
// - `mailboxCreate` needs "k" or "c" on the parent, `mailboxRemove` and `mailboxRename` "x" or "c"
//   on the mailbox; the request then runs in the owner's mailboxes.
import { mailboxRights } from '../mail/acl.mjs'
import { DOMAIN, mailOf, resolveMailbox } from '../mail/store.mjs'
import { operations, register, VexmoError } from '../src/ops/registry.mjs'

export const SUB_MAILBOXES = 'sub-mailboxes exist'

const plain = Object.fromEntries(
  ['mailboxList', 'mailboxCreate', 'mailboxRemove', 'mailboxRename'].map((name) => {
    const entry = operations.get(name)
    if (!entry) throw new Error('the mail requests must be registered before the shared mailboxes')
    return [name, entry.handler]
  }),
)

/** {owner, path} of a "~owner/path" text (null for a path of the user's own). */
function sharedPath(world, path) {
  const m = /^~([^/]+)\/(.+)$/.exec(path ?? '')
  if (!m) return null
  const owner = world.users.get(m[1].replace(`@${DOMAIN}`, ''))
  if (!owner) throw new VexmoError(`unknown user ${m[1]}`)
  return { owner, path: m[2] }
}

function needRights(owner, mailbox, user, letters) {
  const rights = mailboxRights(owner, mailbox, user)
  if (![...letters].some((l) => rights.includes(l))) throw new VexmoError('access denied')
}

/** Runs the plain request in the owner's mailboxes with the paths made the owner's own. */
function asOwner(ctx, name, owner, changed) {
  return plain[name]({ ...ctx, user: owner, attrs: { ...ctx.attrs, ...changed } })
}

register('mailboxList', (ctx) => {
  const filter = ctx.attrs.filter ?? ''
  if (filter.startsWith('~') && !/[*%]/.test(filter)) {
    const hit = resolveMailbox(ctx.world, ctx.user, filter)
    if (hit && !mailboxRights(hit.owner, hit.mailbox, ctx.user).includes('l')) return ''
  }
  return plain.mailboxList(ctx)
})

register('mailboxCreate', (ctx) => {
  const shared = sharedPath(ctx.world, ctx.attrs.mailbox)
  if (!shared) return plain.mailboxCreate(ctx)
  if (shared.owner !== ctx.user) {
    const parent = shared.path.includes('/') ? shared.path.replace(/\/[^/]*$/, '') : ''
    const box = parent && mailOf(ctx.world, shared.owner).mailboxes.get(parent)
    if (!box) throw new VexmoError('access denied')
    needRights(shared.owner, box, ctx.user, 'kc')
  }
  return asOwner(ctx, 'mailboxCreate', shared.owner, { mailbox: shared.path })
})

register('mailboxRemove', (ctx) => {
  const shared = sharedPath(ctx.world, ctx.attrs.mailbox)
  const owner = shared?.owner ?? ctx.user
  const path = shared?.path ?? ctx.attrs.mailbox ?? ''
  const mail = mailOf(ctx.world, owner)
  const box = mail.mailboxes.get(path)
  if (!box) return plain.mailboxRemove(ctx)
  if (owner !== ctx.user) needRights(owner, box, ctx.user, 'xc')
  const deep = ctx.attrs.children === 'yes' || ctx.attrs.withChildren === 'yes'
  if (!deep && [...mail.mailboxes.keys()].some((p) => p.startsWith(`${path}/`)))
    throw new VexmoError(SUB_MAILBOXES)
  return shared ? asOwner(ctx, 'mailboxRemove', owner, { mailbox: path }) : plain.mailboxRemove(ctx)
})

register('mailboxRename', (ctx) => {
  const shared = sharedPath(ctx.world, ctx.attrs.mailbox)
  if (!shared) return plain.mailboxRename(ctx)
  const target = sharedPath(ctx.world, ctx.attrs.newMailbox)
  if (target && target.owner !== shared.owner)
    throw new VexmoError('cannot move a mailbox to another user')
  const box = mailOf(ctx.world, shared.owner).mailboxes.get(shared.path)
  if (box && shared.owner !== ctx.user) needRights(shared.owner, box, ctx.user, 'xc')
  return asOwner(ctx, 'mailboxRename', shared.owner, {
    mailbox: shared.path,
    newMailbox: target?.path ?? ctx.attrs.newMailbox,
  })
})
