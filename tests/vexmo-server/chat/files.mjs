// The IM logs in the file requests: `fileList` of "private/IM" and `fileRead` of a file in it
// answer from the logs (logs.mjs); every other path goes on to the storage's own handler. The
// storage's requests must be registered first. A log is read by byte position and limit and
// answered as base64, since a part of it may end inside a character.
import { el } from '../src/xml.mjs'
import { DOMAIN } from '../mail/store.mjs'
import { operations, register, VexmoError } from '../src/ops/registry.mjs'
import { IM_DIR, compactUtc, imLogs } from './logs.mjs'
import { chatOf } from './state.mjs'

const storageRead = operations.get('fileRead')
if (!storageRead) throw new Error('the file requests must be registered before the chat')
const storageList = operations.get('fileList')

/** The part of an own path after "private/IM" ('' for the folder itself), else null. */
function imPart(user, path) {
  const own = String(path ?? '')
    .replace(new RegExp(`^~${user.name}(@${DOMAIN})?/`), '')
    .replace(/^\/+/, '')
    .replace(/\/+$/, '')
  if (own === IM_DIR) return ''
  return own.startsWith(`${IM_DIR}/`) ? own.slice(IM_DIR.length + 1) : null
}

register('fileList', (ctx) => {
  const { world, user, attrs, id } = ctx
  const part = imPart(user, attrs.directory)
  if (part === null) {
    if (!storageList) throw new VexmoError('unknown VEXMO command')
    return storageList.handler(ctx)
  }
  if (part !== '') throw new VexmoError(`unknown directory: ${attrs.directory}`)
  const files = imLogs(chatOf(world), user)
    .list()
    .sort((a, b) => a.name.localeCompare(b.name))
  return el(
    'fileList',
    { id, directory: attrs.directory },
    files
      .map((f) =>
        el('fileInfo', {
          fileName: f.name,
          type: 'file',
          size: String(f.size),
          timeModified: compactUtc(f.modified),
          mimeType: 'text/plain',
        }),
      )
      .join(''),
  )
})

register('fileRead', (ctx) => {
  const { world, user, attrs, id } = ctx
  const part = imPart(user, attrs.fileName)
  if (part === null) return storageRead.handler(ctx)
  const bytes = part && imLogs(chatOf(world), user).read(part)
  if (!bytes) throw new VexmoError(`file not found: ${attrs.fileName}`)
  const position = Number(attrs.position ?? 0)
  const limit = attrs.limit === undefined ? bytes.length : Number(attrs.limit)
  if (!Number.isInteger(position) || position < 0 || !Number.isInteger(limit) || limit < 0)
    throw new VexmoError('invalid position or limit')
  const slice = bytes.subarray(position, position + limit)
  return el(
    'fileRead',
    { id, fileSize: String(bytes.length) },
    el('base64', {}, slice.toString('base64')),
  )
})
