// Access rights on mailboxes as the sharing dialogs use them: `mailboxACLList` answers the
// entries as `aclElem` elements, `mailboxACLUpdate` sets (or, with empty rights, removes) one.
// Other users' mailboxes are listed by "~owner/*" when their access list lets the user see them.
import { childElements, el, esc, textOf } from '../src/xml.mjs'
import { register, VexmoError } from '../src/ops/registry.mjs'
import { DOMAIN, mailOf, resolveMailbox } from './store.mjs'

/** The rights a user has on a mailbox: all for its owner, else its entry (or "anyone"'s). */
export function mailboxRights(owner, mailbox, user) {
  if (owner === user) return 'lrswipkxtea'
  const acl = mailbox.acl ?? []
  const hit =
    acl.find((e) => e.pattern === user.name || e.pattern === `${user.name}@${DOMAIN}`) ??
    acl.find((e) => e.pattern === 'anyone')
  return hit?.rights ?? ''
}

function need(world, user, path) {
  const hit = resolveMailbox(world, user, path ?? '')
  if (!hit) throw new VexmoError(`unknown mailbox ${path ?? ''}`)
  return hit
}

register('mailboxACLList', ({ world, user, attrs, id }) => {
  const { owner, mailbox } = need(world, user, attrs.mailbox)
  if (!mailboxRights(owner, mailbox, user).includes('l')) throw new VexmoError('access denied')
  const entries = (mailbox.acl ?? [])
    .map((e) => el('aclElem', { pattern: e.pattern, name: e.pattern }, esc(e.rights)))
    .join('')
  return el('mailboxACL', { id, mailbox: attrs.mailbox }, entries)
})

register('mailboxACLUpdate', ({ world, user, attrs, element }) => {
  const { owner, mailbox } = need(world, user, attrs.mailbox)
  if (!mailboxRights(owner, mailbox, user).includes('a')) throw new VexmoError('access denied')
  const elems = childElements(element).filter((c) => c.localName === 'aclElem')
  if (elems.length === 0) throw new VexmoError('aclElem is missing')
  for (const e of elems) {
    const pattern = e.getAttribute('pattern')
    if (!pattern) throw new VexmoError('aclElem without pattern')
    const rights = textOf(e)
    mailbox.acl = (mailbox.acl ?? []).filter((a) => a.pattern !== pattern)
    if (rights) mailbox.acl.push({ pattern, rights })
  }
  return ''
})

/** "~owner/*"-style listing of another user's mailboxes that the user may see; null when the
 * filter names one mailbox (or none of another user). */
export function sharedListing(world, user, filter, mailboxClass, entry) {
  const m = /^~([^/]+)\/(.*[*%].*)$/.exec(filter)
  if (!m) return null
  const owner = world.users.get(m[1].replace(`@${DOMAIN}`, ''))
  if (!owner) throw new VexmoError(`unknown user ${m[1]}`)
  const re = new RegExp(
    `^${m[2]
      .replace(/[.+?^${}()|[\]\\]/g, '\\$&')
      .replace(/\*/g, '.*')
      .replace(/%/g, '[^/]*')}$`,
  )
  let out = ''
  for (const [path, mailbox] of mailOf(world, owner).mailboxes) {
    if (!re.test(path) || (mailboxClass && mailbox.mailboxClass !== mailboxClass)) continue
    if (!mailboxRights(owner, mailbox, user).includes('l')) continue
    out += entry(`~${m[1]}/${path}`, mailbox)
  }
  return out
}
