const BASE32 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567'
export const TOTP_STEP_SECONDS = 30
const DIGITS = 6

/** Base32 of BYTES, the last group padded with zero bits, without "=". */
export function base32Encode(bytes: Uint8Array): string {
  let out = ''
  let buffer = 0
  let bits = 0
  for (const byte of bytes) {
    buffer = (buffer << 8) | byte
    bits += 8
    while (bits >= 5) {
      out += BASE32[(buffer >>> (bits - 5)) & 31]
      bits -= 5
    }
    buffer &= (1 << bits) - 1
  }
  if (bits > 0) out += BASE32[(buffer << (5 - bits)) & 31]
  return out
}

/** The bytes of a base32 secret: blanks and "=" removed, upper-cased, unknown characters skipped. */
export function base32Decode(text: string): Uint8Array {
  const bytes: number[] = []
  let buffer = 0
  let bits = 0
  for (const char of text.replace(/[\s=]/g, '').toUpperCase()) {
    const value = BASE32.indexOf(char)
    if (value < 0) continue
    buffer = ((buffer << 5) | value) & 0x1fff
    bits += 5
    if (bits >= 8) {
      bytes.push((buffer >>> (bits - 8)) & 0xff)
      bits -= 8
    }
  }
  return new Uint8Array(bytes)
}

/** The raw secret of the server's answer (standard base64) as the authenticator's key bytes. */
export function secretBytesOfBase64(base64: string): Uint8Array {
  const binary = atob(base64.replace(/\s/g, ''))
  return Uint8Array.from(binary, (c) => c.charCodeAt(0))
}

/** The code of one time step for KEY (HMAC-SHA-1, dynamic truncation, six digits). */
export async function totpCode(key: Uint8Array, step: number): Promise<string> {
  const counter = new Uint8Array(8)
  let rest = step
  for (let i = 7; i >= 0; i--) {
    counter[i] = rest % 256
    rest = Math.floor(rest / 256)
  }
  const hmacKey = await crypto.subtle.importKey(
    'raw',
    new Uint8Array(key),
    { name: 'HMAC', hash: 'SHA-1' },
    false,
    ['sign'],
  )
  const mac = new Uint8Array(await crypto.subtle.sign('HMAC', hmacKey, counter))
  const offset = (mac[mac.length - 1] ?? 0) & 0x0f
  const value =
    (((mac[offset] ?? 0) & 0x7f) << 24) |
    ((mac[offset + 1] ?? 0) << 16) |
    ((mac[offset + 2] ?? 0) << 8) |
    (mac[offset + 3] ?? 0)
  return String(value % 10 ** DIGITS).padStart(DIGITS, '0')
}

/** True when CODE is the code of the base32 SECRET for the step of NOW or the step on either side. */
export async function verifyTotp(
  secret: string,
  code: string,
  nowMs = Date.now(),
): Promise<boolean> {
  const key = base32Decode(secret)
  const wanted = code.trim()
  const step = Math.floor(nowMs / 1000 / TOTP_STEP_SECONDS)
  for (const candidate of [step - 1, step, step + 1]) {
    if ((await totpCode(key, candidate)) === wanted) return true
  }
  return false
}
