// The encoding of cached records: JSON text, UTF-8, standard base64 ("passthrough", no cipher).
// Framework bookkeeping keys ("__v_*", "__ob__") and objects met a second time are left out.
let cacheUser = ''

export function setCodecUser(name: string): void {
  cacheUser = name
}

function plain(value: unknown, seen: WeakSet<object>): unknown {
  if (value === null || typeof value !== 'object') return value
  if (value instanceof Date) return value.toISOString()
  if (seen.has(value)) return undefined
  seen.add(value)
  if (Array.isArray(value)) return value.map((v) => plain(v, seen) ?? null)
  const out: Record<string, unknown> = {}
  for (const [key, v] of Object.entries(value)) {
    if (key.startsWith('__v_') || key === '__ob__') continue
    const p = plain(v, seen)
    if (p !== undefined) out[key] = p
  }
  return out
}

/** The JSON text of a value without framework keys and repeated objects. */
export function cleanJson(value: unknown): string {
  return JSON.stringify(plain(value, new WeakSet()))
}

export function encodeRecord(value: unknown): string {
  if (!cacheUser) throw new Error('Encryption not initialized')
  let binary = ''
  for (const byte of new TextEncoder().encode(cleanJson(value))) binary += String.fromCharCode(byte)
  return btoa(binary)
}

/** The decoded value, or null (with a warning) when it does not decode. */
export function decodeRecord<T>(text: string): T | null {
  if (!cacheUser) throw new Error('Encryption not initialized')
  try {
    const bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0))
    return JSON.parse(new TextDecoder().decode(bytes)) as T
  } catch {
    console.warn('[Cache Crypto] Decryption failed (wrong key or corrupted)')
    return null
  }
}
