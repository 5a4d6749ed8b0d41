// A server message rebuilt as raw MIME text from its parsed form, for when its raw download is
// unusable. Header values that are not ASCII are written as encoded words.
import { encodeAddressList, encodeWord } from '@/services/mail/mimeText'
import type { MailMessage } from '@/services/mail/types'

const DAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat']
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec']
const two = (n: number) => String(n).padStart(2, '0')

export interface FetchedPart {
  filename: string
  type: string
  base64: string
}

/** The message date in UTC as a Date header: "Mon, 05 Jan 2026 09:30:00 +0000". */
export function utcDateHeader(date: Date): string {
  return (
    `${DAYS[date.getUTCDay()]}, ${two(date.getUTCDate())} ${MONTHS[date.getUTCMonth()]} ` +
    `${date.getUTCFullYear()} ${two(date.getUTCHours())}:${two(date.getUTCMinutes())}:` +
    `${two(date.getUTCSeconds())} +0000`
  )
}

function dateValue(m: MailMessage): string {
  const header = m.headers?.Date ?? m.headers?.date ?? ''
  if (header.includes(',')) return header
  const parsed = new Date(m.date)
  return Number.isNaN(parsed.getTime()) ? '' : utcDateHeader(parsed)
}

export function utf8Base64(text: string): string {
  let binary = ''
  const bytes = new TextEncoder().encode(text)
  for (let i = 0; i < bytes.length; i += 32768) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 32768))
  }
  return btoa(binary)
}

const lines76 = (base64: string): string =>
  base64.replace(/(.{76})/g, '$1\r\n').replace(/\r\n$/, '')

export const newXferBoundary = (): string =>
  `----=_zelvo_xfer_${Math.random().toString(36).slice(2)}${Math.random().toString(36).slice(2)}`

const angle = (id: string): string => (id.startsWith('<') ? id : `<${id}>`)

function headerLines(m: MailMessage): string[] {
  const out: string[] = []
  const add = (name: string, value: string | undefined, encode: (v: string) => string) => {
    if (value && value.trim()) out.push(`${name}: ${encode(value.trim())}`)
  }
  const plain = (v: string) => v
  add('From', m.from, encodeAddressList)
  add('To', m.to, encodeAddressList)
  add('Cc', m.cc, encodeAddressList)
  add('Bcc', m.bcc, encodeAddressList)
  add('Reply-To', m.headers?.['Reply-To'], encodeAddressList)
  add('Subject', m.subject, encodeWord)
  add('Date', dateValue(m), plain)
  add('Message-ID', m.messageId ? angle(m.messageId) : '', plain)
  add('References', m.references, plain)
  add('In-Reply-To', m.headers?.['In-Reply-To'], plain)
  out.push('X-Zelvo-Transfer: cross-system-mover', 'MIME-Version: 1.0')
  return out
}

const textPart = (subtype: string, body: string): string =>
  [
    `Content-Type: text/${subtype}; charset=utf-8`,
    'Content-Transfer-Encoding: base64',
    '',
    lines76(utf8Base64(body)),
  ].join('\r\n')

function bodyPart(m: MailMessage, boundary: () => string): string {
  const text = m.textBody ?? ''
  const html = m.htmlBody ?? ''
  if (text && html) {
    const b = boundary()
    return [
      `Content-Type: multipart/alternative; boundary="${b}"`,
      '',
      `--${b}`,
      textPart('plain', text),
      `--${b}`,
      textPart('html', html),
      `--${b}--`,
    ].join('\r\n')
  }
  if (html) return textPart('html', html)
  return textPart('plain', text)
}

const quoted = (name: string): string =>
  `"${name.replace(/[\r\n]/g, ' ').replace(/(["\\])/g, '\\$1')}"`

function attachmentPart(p: FetchedPart): string {
  const type = p.type || 'application/octet-stream'
  const name = encodeWord(p.filename || 'attachment.bin')
  return [
    `Content-Type: ${type}; name=${quoted(name)}`,
    `Content-Disposition: attachment; filename=${quoted(name)}`,
    'Content-Transfer-Encoding: base64',
    '',
    lines76(p.base64.replace(/\s+/g, '')),
  ].join('\r\n')
}

/** The raw message text, CR LF line ends; `parts` are the attachments' fetched bytes. */
export function rebuildMessageText(
  m: MailMessage,
  parts: readonly FetchedPart[],
  boundary: () => string = newXferBoundary,
): string {
  const headers = headerLines(m)
  let body: string
  if (parts.length > 0) {
    const b = boundary()
    body = [
      `Content-Type: multipart/mixed; boundary="${b}"`,
      '',
      `--${b}`,
      bodyPart(m, boundary),
      ...parts.flatMap((p) => [`--${b}`, attachmentPart(p)]),
      `--${b}--`,
      '',
    ].join('\r\n')
  } else body = bodyPart(m, boundary)
  const split = body.indexOf('\r\n\r\n')
  // the body's own Content-Type lines belong to the header block
  const partHeaders = body.slice(0, split)
  const content = body.slice(split + 4)
  return [...headers, partHeaders].join('\r\n') + '\r\n\r\n' + content
}
