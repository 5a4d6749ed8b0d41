// Messages described as an EMail tree (messageSubmit, messageAppend): the MIME text built from
// the tree, with uploaded files, parts copied from stored messages and files of the user.
import { attributesOf, childElements, textOf } from '../src/xml.mjs'
import { VexmoError } from '../src/ops/registry.mjs'
import { parseMime } from '../mail/mime.mjs'
import { DOMAIN, nextMessageId } from '../mail/store.mjs'
import { uploadedFile } from './uploadForm.mjs'

const ADDRESS_HEADERS = ['From', 'Sender', 'To', 'Cc', 'Bcc']
const PLAIN_HEADERS = [
  'Subject',
  'X-Mailer',
  'MIME-Version',
  'X-Priority',
  'Importance',
  'Disposition-Notification-To',
  'Return-Receipt-To',
  'In-Reply-To',
  'References',
]

const encodeWord = (t) =>
  /^[\x20-\x7e]*$/.test(t) ? t : `=?utf-8?B?${Buffer.from(t).toString('base64')}?=`

/** A tree's Date ("20260105T093000Z", as the page writes it) as a header value; now without one. */
function dateOf(e) {
  const m = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z$/.exec(e ? textOf(e).trim() : '')
  if (!m) return new Date().toUTCString()
  const [y, mo, d, h, mi, s] = m.slice(1).map(Number)
  return new Date(Date.UTC(y, mo - 1, d, h, mi, s)).toUTCString()
}

const wrap64 = (b64) => b64.replace(/.{1,76}/g, '$&\r\n').trimEnd()

function person(e) {
  const name = attributesOf(e).realName
  const address = textOf(e).trim()
  return name ? `"${encodeWord(name).replace(/"/g, '')}" <${address}>` : address
}

function findPart(node, partId) {
  if (node.partId === partId) return node
  for (const p of node.parts) {
    const hit = findPart(p, partId)
    if (hit) return hit
  }
  return null
}

/** The raw text of one part of a stored message, found again in its MIME text. */
function rawPart(mime, partId) {
  if (!partId)
    return {
      type: 'message/rfc822',
      body: Buffer.from(mime).toString('base64'),
      name: 'message.eml',
    }
  const part = findPart(parseMime(mime), partId)
  if (!part) throw new VexmoError(`part ${partId} not found`)
  return {
    type: `${part.type}/${part.subtype}`,
    body: Buffer.from(part.text, 'latin1').toString('base64'),
    name: part.filename || 'part',
  }
}

function leaf(ctx, e, out) {
  const a = attributesOf(e)
  const type = `${a.type ?? 'application'}/${a.subtype ?? 'octet-stream'}`
  if (e.tagName === 'copyMIME') {
    const view = ctx.session.mailHandles?.get(a.folder ?? '')
    if (!view) throw new VexmoError('folder has not been opened')
    const message = view.mailbox.messages.get(Number(a.UID))
    if (!message) throw new VexmoError('no such message')
    const p = rawPart(message.mime, a.partID ?? '')
    out.copies.push({ folder: a.folder, uid: a.UID, partId: a.partID ?? '' })
    return [
      `Content-Type: ${p.type}; name="${p.name}"`,
      `Content-Disposition: attachment; filename="${p.name}"`,
      'Content-Transfer-Encoding: base64',
      '',
      wrap64(p.body),
    ]
  }
  let bytes
  if (a.uploadID !== undefined) {
    const upload = ctx.world.uploads.get(a.uploadID)
    if (!upload || upload.session !== ctx.session.id)
      throw new VexmoError(`unknown upload ${a.uploadID}`)
    bytes = uploadedFile(upload.bytes).bytes
    out.uploads.push(a.uploadID)
  } else if (a.fileName !== undefined) {
    const content = ctx.user.files.get(a.fileName)
    if (content === undefined) throw new VexmoError(`no such file ${a.fileName}`)
    bytes = Buffer.from(content)
  } else {
    return [
      `Content-Type: ${type}; charset=${a.charset ?? 'utf-8'}`,
      'Content-Transfer-Encoding: 8bit',
      '',
      textOf(e),
    ]
  }
  const name = a['disposition-filename']
  const disposition = a.disposition ?? 'attachment'
  return [
    `Content-Type: ${type}${name ? `; name="${name}"` : ''}`,
    ...(a.contentID ? [`Content-ID: <${a.contentID}>`] : []),
    `Content-Disposition: ${disposition}${name ? `; filename="${name}"` : ''}`,
    'Content-Transfer-Encoding: base64',
    '',
    wrap64(bytes.toString('base64')),
  ]
}

function part(ctx, e, out) {
  const a = attributesOf(e)
  const children = childElements(e).filter((c) => c.tagName === 'MIME' || c.tagName === 'copyMIME')
  if (e.tagName === 'MIME' && a.type === 'multipart') {
    const boundary = `z-${out.boundaries++}-${Date.now()}`
    out.structure.push(a.subtype)
    const lines = [`Content-Type: multipart/${a.subtype}; boundary="${boundary}"`, '']
    for (const c of children) lines.push(`--${boundary}`, ...part(ctx, c, out))
    lines.push(`--${boundary}--`)
    return lines
  }
  out.structure.push(e.tagName === 'copyMIME' ? 'copy' : `${a.type ?? ''}/${a.subtype ?? ''}`)
  return leaf(ctx, e, out)
}

/**
 * The message of an EMail element: its MIME text (without Bcc), the envelope recipients and what
 * the tree held. `sign` or `encrypt` need the user's unlocked S/MIME key.
 */
export function mimeOfEmail(ctx, email) {
  const a = attributesOf(email)
  if ((a.sign === 'yes' || a.encrypt === 'yes') && !ctx.session.smimeUnlocked)
    throw new VexmoError('no active private key')
  const source =
    a.encrypt === 'yes' ? (childElements(email).find((c) => c.tagName === 'EMail') ?? email) : email
  const kids = childElements(source)
  const headers = []
  const envelope = []
  for (const name of ADDRESS_HEADERS) {
    const list = kids.filter((c) => c.tagName === name)
    if (list.length === 0) continue
    if (name !== 'From' && name !== 'Sender') envelope.push(...list.map((c) => textOf(c).trim()))
    if (name !== 'Bcc') headers.push(`${name}: ${list.map(person).join(', ')}`)
  }
  // a tree without From is sent from the account's own address, as the server knows it
  if (!kids.some((c) => c.tagName === 'From')) headers.unshift(`From: ${ctx.user.name}@${DOMAIN}`)
  for (const name of PLAIN_HEADERS) {
    const e = kids.find((c) => c.tagName === name)
    if (e) headers.push(`${name}: ${encodeWord(textOf(e))}`)
  }
  headers.push(
    `Date: ${dateOf(kids.find((c) => c.tagName === 'Date'))}`,
    `Message-ID: <${nextMessageId(ctx.world)}>`,
  )
  const out = { uploads: [], copies: [], structure: [], boundaries: 0 }
  const body = kids.find((c) => c.tagName === 'MIME' || c.tagName === 'copyMIME')
  const lines = body ? part(ctx, body, out) : ['Content-Type: text/plain; charset=utf-8', '', '']
  const mime = [...headers, ...lines].join('\r\n')
  return {
    mime,
    envelope,
    structure: out.structure,
    copies: out.copies,
    uploads: out.uploads,
  }
}
