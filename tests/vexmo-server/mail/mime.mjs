// MIME texts: reading stored messages into headers and a part tree, and writing seeded ones.
import { signatureXml, xcalOf } from './specialParts.mjs'
import { childElements, parse } from '../src/xml.mjs'

function wellFormed(text) {
  try {
    parse(text)
    return text
  } catch {
    return null
  }
}

function unfold(block) {
  return block.replace(/\r?\n[ \t]+/g, ' ')
}

/** Decodes RFC 2047 encoded words (B and Q) in a header value. */
export function decodeWords(value) {
  return value.replace(/=\?([^?]+)\?([BbQq])\?([^?]*)\?=/g, (_, charset, kind, text) => {
    const bytes =
      kind.toUpperCase() === 'B'
        ? Buffer.from(text, 'base64')
        : Buffer.from(
            text
              .replace(/_/g, ' ')
              .replace(/=([0-9A-Fa-f]{2})/g, (m, h) => String.fromCharCode(Number.parseInt(h, 16))),
            'latin1',
          )
    return decodeCharset(bytes, charset)
  })
}

function decodeCharset(bytes, charset) {
  try {
    return new TextDecoder(charset.toLowerCase()).decode(bytes)
  } catch {
    return bytes.toString('utf8')
  }
}

function parseHeaders(block) {
  const headers = []
  for (const line of unfold(block).split(/\r?\n/)) {
    const colon = line.indexOf(':')
    if (colon > 0) headers.push([line.slice(0, colon).trim(), line.slice(colon + 1).trim()])
  }
  return headers
}

export function header(headers, name) {
  const hit = headers.find(([n]) => n.toLowerCase() === name.toLowerCase())
  return hit ? hit[1] : ''
}

function params(value) {
  const out = {}
  for (const m of value.matchAll(/;\s*([\w-]+)\s*=\s*("([^"]*)"|[^;\s]*)/g)) {
    out[m[1].toLowerCase()] = m[3] ?? m[2]
  }
  return out
}

function decodeBody(body, encoding, charset) {
  const enc = encoding.toLowerCase()
  let bytes
  if (enc === 'base64') bytes = Buffer.from(body.replace(/\s+/g, ''), 'base64')
  else if (enc === 'quoted-printable') {
    const text = body.replace(/=\r?\n/g, '')
    const out = []
    for (let i = 0; i < text.length; i += 1) {
      if (text[i] === '=' && /^[0-9A-Fa-f]{2}$/.test(text.slice(i + 1, i + 3))) {
        out.push(Number.parseInt(text.slice(i + 1, i + 3), 16))
        i += 2
      } else out.push(...Buffer.from(text[i], 'utf8'))
    }
    bytes = Buffer.from(out)
  } else bytes = Buffer.from(body, 'utf8')
  return decodeCharset(bytes, charset || 'utf-8')
}

/** A MIME text as {headers, type, subtype, params, disposition, text, parts}; part ids "1", "1.2". */
export function parseMime(text, partId = '') {
  const split = /\r?\n\r?\n/.exec(text)
  const head = split ? text.slice(0, split.index) : text
  const body = split ? text.slice(split.index + split[0].length) : ''
  const headers = parseHeaders(head)
  const contentType = header(headers, 'Content-Type') || 'text/plain; charset=utf-8'
  const [full] = contentType.split(';')
  const [type, subtype] = full.trim().toLowerCase().split('/')
  const p = params(contentType)
  const disposition = header(headers, 'Content-Disposition')
  const node = {
    headers,
    type: type || 'text',
    subtype: subtype || 'plain',
    params: p,
    partId: partId || '1',
    disposition: disposition ? disposition.split(';')[0].trim().toLowerCase() : '',
    filename: params(disposition).filename ?? p.name ?? '',
    parts: [],
    text: '',
    raw: body,
    size: body.length,
  }
  if (node.type === 'multipart' && p.boundary) {
    const chunks = body.split(
      new RegExp(
        `\\r?\\n?--${p.boundary.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}(?:--)?[ \\t]*\\r?\\n?`,
      ),
    )
    const inner = chunks.slice(1).filter((c) => c.trim() !== '')
    node.parts = inner.map((c, i) => parseMime(c, partId ? `${partId}.${i + 1}` : `${i + 1}`))
  } else {
    node.text = decodeBody(body, header(headers, 'Content-Transfer-Encoding'), p.charset)
  }
  return node
}

const esc = (t) =>
  String(t)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')

/** Addresses of a header value: [{name, email}]. */
export function addresses(value) {
  const out = []
  for (const raw of decodeWords(value).split(/,(?=(?:[^"]*"[^"]*")*[^"]*$)/)) {
    const part = raw.trim()
    if (!part) continue
    const m = /^(.*)<([^>]+)>$/.exec(part)
    if (m) out.push({ name: m[1].trim().replace(/^"|"$/g, ''), email: m[2].trim() })
    else out.push({ name: '', email: part })
  }
  return out
}

/** Whether a part's text is well-formed XML of `syncRequest` elements only: other content (a
 * stranger's mail) is answered as text, so that it cannot add elements to the answer. */
function syncRequestXml(text) {
  try {
    const root = parse(`<x>${text}</x>`).documentElement
    const kids = childElements(root)
    return kids.length > 0 && kids.every((k) => k.tagName === 'syncRequest')
  } catch {
    return false
  }
}

function mimeXml(node, o) {
  const atts = {
    type: node.type,
    subtype: node.subtype,
    partID: node.partId,
    estimatedSize: String(node.size),
  }
  if (node.disposition) atts.disposition = node.disposition
  if (node.filename) atts['Disposition-filename'] = node.filename
  const cid = header(node.headers, 'Content-ID')
  if (cid) atts.contentID = cid.replace(/^<|>$/g, '')
  let out = '<MIME'
  for (const [k, v] of Object.entries(atts)) out += ` ${k}="${esc(v)}"`
  let inner
  if (node.type === 'message' && node.subtype === 'rfc822') {
    inner = emailXml(node.text, { ...o, partId: node.partId, nested: true })
  } else if (node.type === 'text' && node.subtype === 'calendar') {
    inner = xcalOf(node.text)
  } else if (node.type === 'application' && node.subtype === 'zelvo+xml') {
    // structured data (a sharing mail's sync request) is answered as its elements
    inner = syncRequestXml(node.text) ? node.text.trim() : esc(node.text)
  } else if (node.type === 'application' && node.subtype === 'vcard+xml') {
    // a contact's card is carried as its element; one that is no XML is left out
    const card = wellFormed(node.text)
    if (card === null) return `${out}/>`
    inner = card
  } else if (node.type === 'application' && node.subtype === 'pkcs7-mime') {
    // the body is the base64 of the protected entity; the server opens it once unlocked
    if (!o.unlocked) return `${out}/>`
    const opened = parseMime(node.text, node.partId)
    return `${out}/>${mimeXml(opened, o)}`
  } else if (node.parts.length) {
    inner = node.parts.map((p) => mimeXml(p, o)).join('')
    if (node.subtype === 'signed') inner += signatureXml(o.rootHeaders)
  } else if (node.type === 'text') {
    inner = esc(node.text.replace(/[\x00-\x08\x0B\x0C\x0E-\x1F]/g, ''))
  } else {
    // other leaves are fetched by their part address, not carried in the answer
    return `${out}/>`
  }
  return `${out}>${inner}</MIME>`
}

/** The EMail element of a stored message: its headers and MIME tree. `unlocked` opens encrypted
 * parts; an attached message's parts are numbered below its own part id. */
export function emailXml(mime, o = {}) {
  const root = parseMime(mime, o.nested ? `${o.partId}` : '')
  o = { ...o, rootHeaders: root.headers }
  let out = '<EMail>'
  for (const name of ['From', 'To', 'Cc', 'Bcc', 'Reply-To']) {
    for (const a of addresses(header(root.headers, name))) {
      out += a.name
        ? `<${name} realName="${esc(a.name)}">${esc(a.email)}</${name}>`
        : `<${name}>${esc(a.email)}</${name}>`
    }
  }
  for (const name of ['Subject', 'Date', 'Message-ID', 'References', 'In-Reply-To']) {
    const v = header(root.headers, name)
    if (v) out += `<${name}>${esc(decodeWords(v))}</${name}>`
  }
  return `${out}${mimeXml(root, o)}</EMail>`
}

/** A simple message for seeding and delivery: text and optional HTML. */
export function buildMime({ from, to, cc, bcc, subject, text = '', html, date, messageId }) {
  const lines = [
    `From: ${from}`,
    `To: ${to}`,
    ...(cc ? [`Cc: ${cc}`] : []),
    ...(bcc ? [`Bcc: ${bcc}`] : []),
    `Subject: ${subject}`,
    `Date: ${new Date(date ?? Date.now()).toUTCString()}`,
    `Message-ID: <${messageId}>`,
    'MIME-Version: 1.0',
  ]
  if (html === undefined) {
    lines.push('Content-Type: text/plain; charset=utf-8', '', text)
  } else {
    const b = `b-${messageId}`
    lines.push(
      `Content-Type: multipart/alternative; boundary="${b}"`,
      '',
      `--${b}`,
      'Content-Type: text/plain; charset=utf-8',
      '',
      text,
      `--${b}`,
      'Content-Type: text/html; charset=utf-8',
      '',
      html,
      `--${b}--`,
    )
  }
  return lines.join('\r\n')
}
