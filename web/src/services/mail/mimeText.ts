// The MIME text of a simple message (plain and HTML alternatives), as sent and saved as a draft.
import { encodeQuotedPrintable } from './quotedPrintable'

export interface SimpleMessage {
  to?: string
  cc?: string
  bcc?: string
  subject?: string
  text?: string
  html?: string
}

const ascii = (text: string): boolean => /^[\x20-\x7e]*$/.test(text)

function base64Utf8(text: string): string {
  let binary = ''
  for (const byte of new TextEncoder().encode(text)) binary += String.fromCharCode(byte)
  return btoa(binary)
}

/** A header text as it may stand in a header: ASCII as it is, else one encoded word. */
export function encodeWord(text: string): string {
  return ascii(text) ? text : `=?UTF-8?B?${base64Utf8(text)}?=`
}

/** Splits an address list at commas outside quotes and angle brackets. */
export function splitAddressList(list: string): string[] {
  const out: string[] = []
  let current = ''
  let quoted = false
  let angle = false
  for (const c of list) {
    if (c === '"') quoted = !quoted
    else if (c === '<' && !quoted) angle = true
    else if (c === '>' && !quoted) angle = false
    if ((c === ',' || c === ';') && !quoted && !angle) {
      if (current.trim()) out.push(current.trim())
      current = ''
    } else current += c
  }
  if (current.trim()) out.push(current.trim())
  return out
}

/** An address list with non-ASCII display names written as encoded words. */
export function encodeAddressList(list: string): string {
  return splitAddressList(list)
    .map((entry) => {
      const m = /^(.*?)\s*<([^>]*)>$/.exec(entry)
      if (!m) return entry
      const name = (m[1] ?? '').trim().replace(/^"(.*)"$/, '$1')
      if (!name) return `<${m[2]}>`
      const shown = ascii(name)
        ? /[,;:"()<>@]/.test(name)
          ? `"${name.replace(/"/g, '\\"')}"`
          : name
        : encodeWord(name)
      return `${shown} <${m[2]}>`
    })
    .join(', ')
}

/** The HTML as plain text for the text alternative. */
export function htmlToPlain(html: string): string {
  return html
    .replace(/<br\s*\/?>/gi, '\n')
    .replace(/<\/p>/gi, '\n\n')
    .replace(/<\/(div|li)>/gi, '\n')
    .replace(/<li[^>]*>/gi, '• ')
    .replace(/<[^>]*>/g, '')
    .replace(/&nbsp;/g, ' ')
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&quot;/g, '"')
    .replace(/&amp;/g, '&')
    .replace(/\n{3,}/g, '\n\n')
    .trim()
}

function crlf(text: string): string {
  return text.replace(/\r?\n/g, '\r\n')
}

export function newBoundary(now = Date.now()): string {
  return `----=_Part_${now}_${Math.random().toString(36).slice(2, 12)}`
}

/** The message's MIME text; a Bcc header is kept (drafts keep it; the server removes it from
 * delivered copies). */
export function buildMimeText(message: SimpleMessage, boundary = newBoundary()): string {
  const html = message.html ?? ''
  const text = message.text ?? htmlToPlain(html)
  const lines: string[] = []
  if (message.to) lines.push(`To: ${encodeAddressList(message.to)}`)
  if (message.cc) lines.push(`Cc: ${encodeAddressList(message.cc)}`)
  if (message.bcc) lines.push(`Bcc: ${encodeAddressList(message.bcc)}`)
  lines.push(`Subject: ${encodeWord(message.subject ?? '')}`)
  lines.push('MIME-Version: 1.0', 'X-Mailer: zelvo')
  lines.push(`Content-Type: multipart/alternative; boundary="${boundary}"`, '')
  for (const [subtype, body] of [
    ['plain', text],
    ['html', html || text],
  ] as const) {
    lines.push(`--${boundary}`)
    lines.push(`Content-Type: text/${subtype}; charset=utf-8`)
    lines.push('Content-Transfer-Encoding: quoted-printable', '')
    lines.push(encodeQuotedPrintable(crlf(body)))
  }
  lines.push(`--${boundary}--`, '')
  return lines.join('\r\n')
}
