// Server preferences: one node per key, kept as the XML text the client stored.
import { childElements, el, innerXml, textOf } from '../xml.mjs'
import { register } from './registry.mjs'

function nodeXml(name, value) {
  return value === '' ? `<${name}/>` : `<${name}>${value}</${name}>`
}

register('prefsRead', ({ id, user, attrs, element }) => {
  const names = childElements(element)
    .filter((c) => c.tagName === 'name')
    .map(textOf)
  if (attrs.name) names.push(attrs.name)
  const all = names.length === 0
  let inner = ''
  for (const [name, value] of user.prefs) {
    if (all || names.includes(name)) inner += nodeXml(name, value)
  }
  if ((all || names.includes('TOTP')) && user.totpSecret) inner += el('TOTP', {}, 'active')
  return el('prefs', { id }, inner)
})

register('prefsStore', ({ world, session, user, element }) => {
  for (const node of childElements(element)) {
    if (node.tagName === 'TOTP') {
      if (textOf(node) === '') user.totpSecret = null
      continue
    }
    user.prefs.set(node.tagName, innerXml(node))
  }
  for (const other of world.target({ user: user.name })) {
    if (other !== session) other.push('<prefsModified/>')
  }
  return ''
})
