// Reading a message's files from the server by URL, as the host downloads them.
import { host } from '@/bridge/host'
import { currentVEXMOClient } from '@/protocol/client'

/** "<server>/Session/<session>/MIME/" */
export function mimeBase(): string {
  const client = currentVEXMOClient()
  if (!client) throw new Error('No active session')
  return `${client.getBaseUrl()}/Session/${client.getSessionId()}/MIME/`
}

/** The bytes at `url` as standard base64. */
export function downloadBase64(url: string): Promise<string> {
  return host().downloadBase64(url)
}

/** The raw message of a server folder, as the server writes it. */
export const rawMessageUrl = (folder: string, uid: string): string =>
  `${mimeBase()}${encodeURIComponent(folder)}/${uid}-W.txt`

/** One part of a message in an open folder. */
export const partUrl = (handle: string, uid: string, partId: string): string =>
  `${mimeBase()}${handle}/${uid}-${encodeURIComponent(partId)}-B/part.bin`
