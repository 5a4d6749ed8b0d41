// Uploads a file to the server's upload area for a message being sent.
import { getVEXMOClient } from '@/protocol/client'

export const uploadFileName = (name: string): string => name.replace(/[^A-Za-z0-9._-]+/g, '_')

export function base64Bytes(base64: string): Uint8Array {
  const bin = atob(base64.replace(/\s+/g, ''))
  const bytes = new Uint8Array(bin.length)
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i)
  return bytes
}

/** Answers the upload id. */
export async function uploadBlob(blob: Blob, name: string): Promise<string> {
  const c = getVEXMOClient()
  const session = c.getSessionId()
  if (!session) throw new Error('No active session')
  const id = String(Math.floor(Math.random() * 1_000_000_000))
  const form = new FormData()
  form.append('fileData', blob, uploadFileName(name))
  const url = `${c.getBaseUrl()}/Session/${session}/UPLOAD/${id}`
  const response = await fetch(url, { method: 'POST', body: form })
  if (!response.ok) throw new Error(`Upload failed: ${response.status} ${response.statusText}`)
  return id
}
