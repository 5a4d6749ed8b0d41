// Whether a downloaded raw message is one: not an HTML page, with a real header block.

const HEAD_BYTES = 1200

function headText(base64: string): string {
  const clean = base64.replace(/\s+/g, '')
  // 1600 base64 characters hold 1200 bytes
  const slice = clean.slice(0, (HEAD_BYTES / 3) * 4)
  try {
    const bin = atob(
      slice.length % 4 === 0 ? slice : slice.slice(0, slice.length - (slice.length % 4)),
    )
    return bin.slice(0, HEAD_BYTES)
  } catch {
    return ''
  }
}

const HEADER_LINE = /^[!-9;-~]+:[ \t]+\S/m
const KNOWN_HEADER = /^(From|Subject|Date|Message-ID|Received): /im

/** True when the first bytes are a message's header block and no HTML document. */
export function isUsableRawMessage(base64: string): boolean {
  const head = headText(base64)
  const start = head.trimStart().toLowerCase()
  if (start.startsWith('<!doctype') || start.startsWith('<html')) return false
  return HEADER_LINE.test(head) && KNOWN_HEADER.test(head)
}
