// Quoted-printable for the message texts the page writes, and its decoding for raw messages.
const LINE = 75

function stays(byte: number): boolean {
  return byte === 9 || byte === 10 || byte === 13 || (byte >= 32 && byte <= 126 && byte !== 61)
}

/** Encodes the text's UTF-8 bytes; a soft break "=" CR LF follows every 75 characters of a line
 * and never splits an "=XX" group. */
export function encodeQuotedPrintable(text: string): string {
  const bytes = new TextEncoder().encode(text)
  let out = ''
  let column = 0
  for (const byte of bytes) {
    const token = stays(byte)
      ? String.fromCharCode(byte)
      : `=${byte.toString(16).toUpperCase().padStart(2, '0')}`
    if (byte === 10) {
      out += token
      column = 0
      continue
    }
    if (column + token.length > LINE) {
      out += '=\r\n'
      column = 0
    }
    out += token
    column += token.length
  }
  return out
}

/** Decodes quoted-printable into bytes (soft breaks removed). */
export function decodeQuotedPrintable(text: string): Uint8Array {
  const joined = text.replace(/=\r?\n/g, '')
  const out: number[] = []
  const encoder = new TextEncoder()
  for (let i = 0; i < joined.length; i += 1) {
    const hex = joined.slice(i + 1, i + 3)
    if (joined[i] === '=' && /^[0-9A-Fa-f]{2}$/.test(hex)) {
      out.push(Number.parseInt(hex, 16))
      i += 2
    } else {
      out.push(...encoder.encode(joined[i]))
    }
  }
  return Uint8Array.from(out)
}
