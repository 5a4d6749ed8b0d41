// The user's file storage, as far as profiles and plain files need it. "~<user>/<path>" names
// another user's file.
import { el, esc } from '../xml.mjs'
import { register, VexmoError } from './registry.mjs'

export function resolveFile(world, user, fileName) {
  let owner = user
  let path = String(fileName ?? '').replace(/^\/+/, '')
  const other = /^~([^/]+)\/(.*)$/.exec(path)
  if (other) {
    owner = world.users.get(other[1])
    if (!owner) throw new VexmoError('no such user')
    path = other[2]
  }
  if (!path) throw new VexmoError('no such file')
  return { owner, path }
}

register('fileRead', ({ world, id, user, attrs }) => {
  const { owner, path } = resolveFile(world, user, attrs.fileName)
  const content = owner.files.get(path)
  if (content === undefined) throw new VexmoError(`no such file: ${attrs.fileName}`)
  if (attrs.type === 'vcard') return el('fileRead', { id }, el('fileData', {}, content))
  const text = Buffer.isBuffer(content) ? content.toString('base64') : content
  return el('fileRead', { id, fileSize: String(content.length) }, esc(text))
})

register('fileWrite', ({ world, user, attrs, body }) => {
  const { owner, path } = resolveFile(world, user, attrs.fileName)
  if (owner !== user) throw new VexmoError('access denied')
  owner.files.set(path, body)
  return ''
})
