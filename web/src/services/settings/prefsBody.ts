import { escapeXml } from '@/protocol/xml'

/**
 * The `prefsStore` body for KEYS (in the order given): an empty element for an empty or absent
 * value, else the element with the escaped value as its text.
 */
export function prefsBody(keys: readonly string[], values: Record<string, unknown>): string {
  return keys
    .map((key) => {
      const value = values[key]
      const text = typeof value === 'string' ? value : value == null ? '' : String(value)
      return text === '' ? `<${key}/>` : `<${key}>${escapeXml(text)}</${key}>`
    })
    .join('')
}

/** The body storing the signature list as one preference holding its JSON text. */
export function signaturesBody(list: readonly { name: string; text: string }[]): string {
  return `<ZelvoSignatures>${escapeXml(JSON.stringify(list))}</ZelvoSignatures>`
}

/** The signature list a preference holds: anything but a JSON list gives none. */
export function parseSignatures(value: unknown): { name: string; text: string }[] {
  if (typeof value !== 'string') return []
  try {
    const parsed: unknown = JSON.parse(value || '[]')
    if (!Array.isArray(parsed)) return []
    return parsed.map((entry: unknown) => {
      const record = entry && typeof entry === 'object' ? (entry as Record<string, unknown>) : {}
      return { name: String(record.name ?? ''), text: String(record.text ?? '') }
    })
  } catch {
    // A damaged preference shows as no signatures; saving replaces it.
    return []
  }
}
