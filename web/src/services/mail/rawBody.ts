// The body of a raw message when the server's reading carried none: the first text/html part,
// else the first text/plain part, decoded from its transfer encoding and charset.
import { decodeQuotedPrintable } from './quotedPrintable'

interface Part {
  headers: Record<string, string>
  body: string
}

function splitPart(text: string): Part {
  const m = /\r?\n\r?\n/.exec(text)
  const head = m ? text.slice(0, m.index) : text
  const body = m ? text.slice(m.index + m[0].length) : ''
  const headers: Record<string, string> = {}
  for (const line of head.replace(/\r?\n[ \t]+/g, ' ').split(/\r?\n/)) {
    const colon = line.indexOf(':')
    if (colon > 0) headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim()
  }
  return { headers, body }
}

function param(value: string, name: string): string {
  const m = new RegExp(`;\\s*${name}\\s*=\\s*"?([^";]+)"?`, 'i').exec(value)
  return m?.[1]?.trim() ?? ''
}

function decode(part: Part): string {
  const encoding = (part.headers['content-transfer-encoding'] ?? '').toLowerCase()
  const charset = param(part.headers['content-type'] ?? '', 'charset') || 'utf-8'
  let bytes: Uint8Array
  if (encoding === 'base64') {
    const binary = atob(part.body.replace(/\s+/g, ''))
    bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0))
  } else if (encoding === 'quoted-printable') {
    bytes = decodeQuotedPrintable(part.body)
  } else {
    return part.body.replace(/\r?\n\.\r?\n[\s\S]*$/, '').trim()
  }
  try {
    return new TextDecoder(charset).decode(bytes).trim()
  } catch {
    return new TextDecoder('utf-8').decode(bytes).trim()
  }
}

function leaves(part: Part): Part[] {
  const type = part.headers['content-type'] ?? 'text/plain'
  const boundary = param(type, 'boundary')
  if (!/^multipart\//i.test(type) || !boundary) return [part]
  const pieces = part.body.split(`--${boundary}`).slice(1)
  return pieces
    .filter((p) => !p.startsWith('--'))
    .flatMap((p) => leaves(splitPart(p.replace(/^\r?\n/, ''))))
}

/** {html} or {text} of the raw message, or null when it has neither. */
export function bodyOfRaw(raw: string): { html?: string; text?: string } | null {
  const all = leaves(splitPart(raw))
  const kind = (p: Part) =>
    (p.headers['content-type'] ?? 'text/plain').split(';')[0]?.trim().toLowerCase()
  const html = all.find((p) => kind(p) === 'text/html')
  if (html) return { html: decode(html) }
  const text = all.find((p) => kind(p) === 'text/plain')
  return text ? { text: decode(text) } : null
}
