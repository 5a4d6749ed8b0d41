// Reading a message's files from the server by URL: the desktop's download command, else fetch
// with the session's cookies.
import { invoke, isDesktopHost } from '@/bridge/native'
import { currentVEXMOClient } from '@/protocol/client'

const CHUNK = 32768

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = ''
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK))
  }
  return btoa(binary)
}

/** "<server>/Session/<session>/MIME/" */
export function mimeBase(): string {
  const client = currentVEXMOClient()
  if (!client) throw new Error('No active session')
  return `${client.getBaseUrl()}/Session/${client.getSessionId()}/MIME/`
}

/** The bytes at `url` as standard base64. */
export async function downloadBase64(url: string): Promise<string> {
  if (isDesktopHost()) return invoke<string>('download_file_base64', { url })
  const response = await fetch(url, { credentials: 'include' })
  if (!response.ok) throw new Error(`Download failed: ${response.status} ${response.statusText}`)
  return bytesToBase64(new Uint8Array(await response.arrayBuffer()))
}

/** The raw message of a server folder, as the server writes it. */
export const rawMessageUrl = (folder: string, uid: string): string =>
  `${mimeBase()}${encodeURIComponent(folder)}/${uid}-W.txt`

/** One part of a message in an open folder. */
export const partUrl = (handle: string, uid: string, partId: string): string =>
  `${mimeBase()}${handle}/${uid}-${encodeURIComponent(partId)}-B/part.bin`
