// Uploads a file to the server's upload area for a message being sent, through the protocol's
// transport: the page's own fetch first, the native proxy when that fails.
import { getVEXMOClient } from '@/protocol/client'

export const uploadFileName = (name: string): string => name.replace(/[^A-Za-z0-9._-]+/g, '_')

export function base64Bytes(base64: string): Uint8Array {
  const bin = atob(base64.replace(/\s+/g, ''))
  const bytes = new Uint8Array(bin.length)
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i)
  return bytes
}

export interface FileForm {
  body: Uint8Array
  contentType: string
}

function boundary(): string {
  const random = crypto.getRandomValues(new Uint8Array(16))
  return `----ZelvoFormBoundary${Array.from(random, (b) => b.toString(16).padStart(2, '0')).join('')}`
}

/**
 * A multipart form with one file field, laid out as a browser sends a form. The file name is the
 * upload name (letters, digits, ".", "_", "-") and a Blob's type never holds a line break, so no
 * header line can be broken by them.
 */
export function fileForm(
  field: string,
  fileName: string,
  type: string,
  bytes: Uint8Array,
): FileForm {
  const mark = boundary()
  const head = new TextEncoder().encode(
    `--${mark}\r\n` +
      `Content-Disposition: form-data; name="${field}"; filename="${fileName}"\r\n` +
      `Content-Type: ${type || 'application/octet-stream'}\r\n\r\n`,
  )
  const tail = new TextEncoder().encode(`\r\n--${mark}--\r\n`)
  const body = new Uint8Array(head.length + bytes.length + tail.length)
  body.set(head, 0)
  body.set(bytes, head.length)
  body.set(tail, head.length + bytes.length)
  return { body, contentType: `multipart/form-data; boundary=${mark}` }
}

/** Answers the upload id. */
export async function uploadBlob(blob: Blob, name: string): Promise<string> {
  const c = getVEXMOClient()
  const session = c.getSessionId()
  if (!session) throw new Error('No active session')
  const id = String(Math.floor(Math.random() * 1_000_000_000))
  const bytes = new Uint8Array(await blob.arrayBuffer())
  const form = fileForm('fileData', uploadFileName(name), blob.type, bytes)
  const response = await c.transport.send({
    method: 'POST',
    path: `/Session/${session}/UPLOAD/${id}`,
    body: form.body,
    contentType: form.contentType,
  })
  if (response.status < 200 || response.status > 299)
    throw new Error(`Upload failed: ${response.status} ${response.statusText}`.trimEnd())
  return id
}
