function decodeRun(inside: string): string | null {
  let b64 = inside.replace(/,/g, '/')
  if (!/^[A-Za-z0-9+/]*$/.test(b64)) return null
  while (b64.length % 4 !== 0) b64 += '='
  let bytes: string
  try {
    bytes = atob(b64)
  } catch {
    return null
  }
  if (bytes.length === 0 || bytes.length % 2 !== 0) return null
  let out = ''
  for (let i = 0; i < bytes.length; i += 2) {
    out += String.fromCharCode((bytes.charCodeAt(i) << 8) | bytes.charCodeAt(i + 1))
  }
  return out
}

/**
 * Decodes an IMAP mailbox name from modified UTF-7: "&-" is "&", "&…-" is base64 of UTF-16
 * big-endian with "," for "/". A run that cannot be decoded stays as written.
 */
export function decodeImapUtf7(name: string): string {
  return name.replace(/&([^-]*)-/g, (whole, inside: string) => {
    if (inside === '') return '&'
    return decodeRun(inside) ?? whole
  })
}
