// Addresses out of free text: "name <address>" or bare addresses, each once.
import { splitRecipientText } from '@/services/compose/recipients'

export interface NamedAddress {
  name: string
  email: string
}

export function parseAddressText(
  text: string,
  split: (text: string) => string[] = splitRecipientText,
): NamedAddress[] {
  const out: NamedAddress[] = []
  const index = new Map<string, number>()
  for (const raw of split(text)) {
    const part = raw.trim()
    let name = ''
    let email: string
    const m = /^(.*?)\s*<([^>]*)>\s*$/.exec(part)
    if (m) {
      name = m[1]!
        .trim()
        .replace(/^["']|["']$/g, '')
        .trim()
      email = m[2]!
    } else {
      if (!part.includes('@')) continue
      email = part
    }
    email = email.trim().replace(/^<+/, '').replace(/>+$/, '')
    const at = email.indexOf('@')
    if (at < 1 || at === email.length - 1) continue
    if (/[@<>]/.test(name) || name.toLowerCase() === email.toLowerCase()) name = ''
    const key = email.toLowerCase()
    const known = index.get(key)
    if (known !== undefined) {
      if (!out[known]!.name && name) out[known]!.name = name
      continue
    }
    index.set(key, out.length)
    out.push({ name, email })
  }
  return out
}
