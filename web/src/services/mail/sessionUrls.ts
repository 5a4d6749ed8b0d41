// The addresses of a server message's files in the current session.
import { currentVEXMOClient, getVEXMOClient } from '@/protocol/client'

function mimeBase(): string {
  const c = getVEXMOClient()
  return `${c.getBaseUrl()}/Session/${c.getSessionId()}/MIME/`
}

/** A part of a message of a server folder; `name` (encoded) is the name a download gets. */
export const serverPartUrl = (folder: string, uid: string, partId: string, name: string): string =>
  `${mimeBase()}${encodeURIComponent(folder)}-MM-1/${uid}-${partId}-B/${name}`

/** The message's source, as text. */
export const messageSourceUrl = (folder: string, uid: string): string =>
  `${mimeBase()}${encodeURIComponent(folder)}/${uid}-P.txt`

/** The groupware server's origin; '' before a sign-in or for an address that is none. */
export function serverOrigin(): string {
  try {
    return new URL(currentVEXMOClient()?.getBaseUrl() ?? '').origin
  } catch {
    return ''
  }
}
