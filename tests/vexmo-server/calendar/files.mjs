// The files a calendar request carries: `MIME` elements naming an upload (`UploadID`) or a file of
// the storage (`fileName`, "~owner/…" for another user's), and `copyMIME` elements naming a part of
// a message in an open folder (an invitation's attachments); `<noMIME/>` says there are none.
import { parseMime } from '../mail/mime.mjs'
import { locate, nameOf, need } from '../files/storage.mjs'
import { uploadedFile } from '../compose/uploadForm.mjs'
import { attributesOf, childElements } from '../src/xml.mjs'
import { VexmoError } from '../src/ops/registry.mjs'
import { partBytes } from './items.mjs'

const TYPES = {
  pdf: 'application/pdf',
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  txt: 'text/plain',
  csv: 'text/csv',
  ics: 'text/calendar',
}
const typeOfName = (name) =>
  TYPES[/\.([^.]+)$/.exec(name)?.[1]?.toLowerCase() ?? ''] ?? 'application/octet-stream'

function findPart(node, id) {
  if (node.partId === id) return node
  for (const p of node.parts) {
    const hit = findPart(p, id)
    if (hit) return hit
  }
  return null
}

function fileOf(ctx, e) {
  const { world, session, user } = ctx
  const a = attributesOf(e)
  if (e.tagName === 'copyMIME') {
    const view = session.mailHandles?.get(a.folder ?? '')
    if (!view) throw new VexmoError('folder has not been opened')
    const message = view.mailbox.messages.get(Number(a.UID))
    if (!message) throw new VexmoError('no such message')
    const part = findPart(parseMime(message.mime), a.partID ?? '')
    if (!part || part.parts.length) throw new VexmoError(`part ${a.partID ?? ''} not found`)
    const name = part.filename || `attachment.${part.subtype}`
    return { type: `${part.type}/${part.subtype}`, name, bytes: partBytes(part) }
  }
  if (a.UploadID !== undefined) {
    const upload = world.uploads.get(a.UploadID)
    if (!upload || upload.session !== session.id)
      throw new VexmoError(`unknown upload ${a.UploadID}`)
    const file = uploadedFile(upload.bytes)
    const name = a['disposition-filename'] || file.filename || `${a.UploadID}.bin`
    return { type: typeOfName(name), name, bytes: file.bytes }
  }
  if (a.fileName !== undefined) {
    const { owner, path } = locate(world, user, a.fileName)
    need(owner, path, user, 'r')
    const content = owner.files.get(path)
    if (content === undefined) throw new VexmoError(`no such file ${a.fileName}`)
    return {
      type: `${a.type ?? 'application'}/${a.subType ?? 'octet-stream'}`,
      name: a['disposition-filename'] || nameOf(path),
      bytes: Buffer.from(content),
    }
  }
  throw new VexmoError('MIME element names no file')
}

/** The request's files, [] for `<noMIME/>`, null when it says nothing of files. */
export function filesOfRequest(ctx) {
  const kids = childElements(ctx.element)
  const named = kids.filter((c) => c.tagName === 'MIME' || c.tagName === 'copyMIME')
  if (named.length === 0) return kids.some((c) => c.tagName === 'noMIME') ? [] : null
  return named.map((e) => fileOf(ctx, e))
}
