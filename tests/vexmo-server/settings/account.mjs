// The account's password and recovery address (`passwordModify`), and its access list: who may
// act for the account (`accountACLList`, `accountACLUpdate`) with the rights x (delegate), j
// (calls) and c (create).
import { attributesOf, childElements, el, esc, textOf } from '../src/xml.mjs'
import { register, VexmoError } from '../src/ops/registry.mjs'
import { accountOf } from './state.mjs'

const RIGHTS = new Set(['x', 'j', 'c'])
const ADDRESS = /^[^\s@<>"]+@[^\s@<>"]+\.[^\s@<>"]+$/

register('passwordModify', ({ user, attrs }) => {
  if (attrs.oldPassword !== user.password) throw new VexmoError('incorrect password')
  const recovery = attrs.recoveryEmail
  if (attrs.newPassword === undefined && recovery === undefined)
    throw new VexmoError('nothing to change')
  if (attrs.newPassword !== undefined && attrs.newPassword === '')
    throw new VexmoError('the new password is empty')
  if (recovery !== undefined && recovery !== '' && !ADDRESS.test(recovery))
    throw new VexmoError(`not an e-mail address: ${recovery}`)
  if (attrs.newPassword !== undefined) user.password = attrs.newPassword
  if (recovery === '') user.prefs.delete('RecoverPassword')
  else if (recovery !== undefined) user.prefs.set('RecoverPassword', esc(recovery))
  return ''
})

register('accountACLList', ({ world, id, user }) =>
  el(
    'accountACL',
    { id },
    accountOf(world, user)
      .acl.map((e) => el('aclElem', { pattern: e.pattern }, esc(e.rights)))
      .join(''),
  ),
)

/** The changes of an update, checked whole before any is applied. */
function changesOf(element) {
  return childElements(element).map((node) => {
    if (node.tagName !== 'aclElem') throw new VexmoError(`unexpected element: ${node.tagName}`)
    const a = attributesOf(node)
    const pattern = (a.pattern ?? '').trim()
    if (!pattern || /\s/.test(pattern)) throw new VexmoError(`bad pattern: ${a.pattern ?? ''}`)
    if (a.mode !== undefined && a.mode !== 'clear') throw new VexmoError(`unknown mode: ${a.mode}`)
    const rights = a.mode === 'clear' ? '' : textOf(node)
    for (const r of rights) if (!RIGHTS.has(r)) throw new VexmoError(`unknown access right: ${r}`)
    return { pattern, rights: [...new Set(rights)].join('') }
  })
}

register('accountACLUpdate', ({ world, user, element }) => {
  const account = accountOf(world, user)
  for (const { pattern, rights } of changesOf(element)) {
    account.acl = account.acl.filter((e) => e.pattern !== pattern)
    if (rights) account.acl.push({ pattern, rights })
  }
  return ''
})
