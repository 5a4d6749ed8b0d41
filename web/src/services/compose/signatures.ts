// The signatures a composer offers: the default one of the preferences, then the named ones.
import { prefText } from '@/services/prefs/serverPrefs'
import { escapeHtml } from '@/services/sanitize/plainText'

export interface Signature {
  name: string
  html: string
}

const plainToHtml = (text: string): string => escapeHtml(text).replace(/\r?\n/g, '<br>')

export function getSignatures(): Signature[] {
  const out: Signature[] = []
  const html = prefText('HTMLSignature')
  const text = prefText('Signature')
  if (html.trim()) out.push({ name: 'Default', html })
  else if (text.trim()) out.push({ name: 'Default', html: plainToHtml(text) })
  const named = prefText('ZelvoSignatures').trim()
  if (!named) return out
  try {
    const list: unknown = JSON.parse(named)
    if (!Array.isArray(list)) throw new Error('not a list')
    for (const s of list as { name?: unknown; text?: unknown }[]) {
      if (typeof s?.text === 'string' && s.text.trim())
        out.push({ name: typeof s.name === 'string' ? s.name : '', html: s.text })
    }
  } catch (err) {
    console.warn('[compose] signatures not readable:', err)
  }
  return out
}
