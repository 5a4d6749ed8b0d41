// Recipient chips of a composer: parsed, unique, without the sender's own address.

export interface Mailbox {
  name: string
  email: string
}

const ANGLE = /^\s*(?:"?([^"<]*?)"?\s*)?<([^<>\s,]+@[^<>\s,]+)>\s*$/
const BARE = /^[^\s,<>]+@[^\s,<>]+$/

/** One text as {name, email}; null when it holds no address. */
export function parseMailbox(text: string): Mailbox | null {
  const t = text.trim()
  const angled = ANGLE.exec(t)
  if (angled) {
    let name = (angled[1] ?? '').trim()
    if (/[@<>]/.test(name)) name = ''
    return { name, email: angled[2]! }
  }
  return BARE.test(t) ? { name: '', email: t } : null
}

/** Splits at commas and semicolons outside quotes and angle brackets. */
export function splitRecipientText(text: string): string[] {
  const out: string[] = []
  let cur = ''
  let quoted = false
  let angle = false
  for (const c of text) {
    if (c === '"') quoted = !quoted
    else if (c === '<' && !quoted) angle = true
    else if (c === '>' && !quoted) angle = false
    if ((c === ',' || c === ';' || c === '\n') && !quoted && !angle) {
      if (cur.trim()) out.push(cur.trim())
      cur = ''
    } else cur += c
  }
  if (cur.trim()) out.push(cur.trim())
  return out
}

export const chipText = (m: Mailbox): string => (m.name ? `${m.name} <${m.email}>` : m.email)

export const chipEmail = (chip: string): string => parseMailbox(chip)?.email ?? chip.trim()

/** Chips from recipient texts: unique without regard to case, the own address left out. */
export function recipientChips(texts: readonly string[], ownAddress = ''): string[] {
  const seen = new Set<string>()
  if (ownAddress) seen.add(ownAddress.toLowerCase())
  const out: string[] = []
  for (const text of texts) {
    for (const part of splitRecipientText(text)) {
      const m = parseMailbox(part)
      if (!m || seen.has(m.email.toLowerCase())) continue
      seen.add(m.email.toLowerCase())
      out.push(chipText(m))
    }
  }
  return out
}

/** A sender as a reply's To: a display name holding "," or ";" is quoted. */
export function replyToChip(from: string): string {
  const m = parseMailbox(from)
  if (!m) return from.trim()
  return m.name && /[,;]/.test(m.name) ? `"${m.name}" <${m.email}>` : chipText(m)
}

/** Reply-all Cc: the To and Cc addresses without those holding the user's account name. */
export function replyAllCc(to: readonly string[], cc: readonly string[], accountName: string) {
  const all = [...to, ...cc].flatMap(splitRecipientText)
  const needle = accountName.trim().toLowerCase()
  return needle ? all.filter((a) => !a.toLowerCase().includes(needle)) : all
}
