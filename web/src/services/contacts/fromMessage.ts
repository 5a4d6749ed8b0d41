// A contact made of a message's address: the name split at its first blank, and the phone numbers
// and web site of the signature at the end of the message's text.
import type { ContactData } from './types'

const SIGNATURE_LINES = 12
const PHONE = /(?:^|[\s:])(\+?\(?\d[\d ()/.-]{5,}\d)(?=\s|$)/g
const WEBSITE = /\b(?:https?:\/\/|www\.)[^\s<>"')]+/i

/** The signature: the lines after the last "-- " line, else the last lines of the text. */
export function signatureOf(text: string): string {
  const lines = text.replace(/\r\n?/g, '\n').split('\n')
  const mark = lines.map((l) => l.trimEnd()).lastIndexOf('--')
  return (mark >= 0 ? lines.slice(mark + 1) : lines.slice(-SIGNATURE_LINES)).join('\n')
}

export function phonesOf(signature: string): string[] {
  const found: string[] = []
  for (const m of signature.matchAll(PHONE)) {
    const phone = m[1]!.trim()
    // a date or a time is not a number to call
    if (phone.replace(/\D/g, '').length < 7 || /^\d{1,4}[./-]\d{1,2}[./-]\d{2,4}$/.test(phone))
      continue
    if (!found.includes(phone)) found.push(phone)
  }
  return found
}

export function websiteOf(signature: string): string | undefined {
  const hit = WEBSITE.exec(signature)?.[0]?.replace(/[.,;:]+$/, '')
  if (!hit) return undefined
  return hit.toLowerCase().startsWith('www.') ? `https://${hit}` : hit
}

/** The contact of NAME and ADDRESS, completed from the signature of TEXT. */
export function contactFromAddress(name: string, address: string, text = ''): ContactData {
  const clean = name.trim().replace(/^"(.*)"$/, '$1')
  const blank = clean.indexOf(' ')
  const signature = signatureOf(text)
  return {
    displayName: clean || undefined,
    firstName: blank > 0 ? clean.slice(0, blank) : clean || undefined,
    lastName: blank > 0 ? clean.slice(blank + 1).trim() : undefined,
    emails: [{ type: 'work', value: address.trim() }],
    phones: phonesOf(signature).map((value) => ({ type: 'work', value })),
    website: websiteOf(signature),
  }
}
