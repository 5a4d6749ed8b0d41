// The recently used addresses (`datasetList` "RecentAddresses") and the domain directory
// (`listDirectory`): every user of the server, then the entries a test added.
import { contactOp } from './register.mjs'
import { childElements, el, esc, textOf } from '../src/xml.mjs'
import { DOMAIN } from '../mail/store.mjs'
import { parseFilter, passes } from './ldapFilter.mjs'
import { contactsState } from './state.mjs'

function directoryOf(world) {
  const users = [...world.users.values()].map((u) => ({
    cn: u.realName || u.name,
    sn: (u.realName || u.name).split(' ').pop(),
    displayName: u.realName || '',
    mail: `${u.name}@${DOMAIN}`,
    uid: u.name,
  }))
  return [...users, ...contactsState(world).directory]
}

/** A filter text as a tree: one that begins with "(" is LDAP, any other is a text that cn, mail
 * or displayName contains. */
function filterOf(text) {
  if (!text) return null
  if (text.startsWith('(')) return parseFilter(text)
  const pieces = ['', text.toLowerCase(), '']
  return {
    op: '|',
    parts: ['cn', 'mail', 'displayname'].map((attribute) => ({ op: 'match', attribute, pieces })),
  }
}

contactOp('datasetList', ({ world, user, attrs, id }) => {
  if (attrs.dataset !== 'RecentAddresses') return ''
  return (contactsState(world).recent.get(user.name) ?? [])
    .map((address, n) =>
      el(
        'datasetData',
        { id, key: `recent${n}` },
        el('subKey', { key: 'addressbook.Email' }, esc(address)),
      ),
    )
    .join('')
})

contactOp('listDirectory', ({ world, attrs, element, id }) => {
  const filter = filterOf(attrs.filter ?? '')
  const limit = Number(attrs.limit ?? 50) || 50
  const wanted = childElements(element)
    .filter((c) => c.tagName === 'field')
    .map(textOf)
  return directoryOf(world)
    .filter((e) => filter === null || passes(filter, e))
    .slice(0, limit)
    .map((e) =>
      el(
        'directoryData',
        { id, name: `uid=${e.uid ?? (e.mail ?? e.cn ?? '').split('@')[0]},dc=${DOMAIN}` },
        Object.entries(e)
          .filter(([k, v]) => v && (wanted.length === 0 || wanted.includes(k)))
          .map(([k, v]) => el('field', { name: k }, esc(v)))
          .join(''),
      ),
    )
    .join('')
})
