// Appending a raw message to a server folder over IMAPS with the user's own server login, and the
// hosts found unreachable that way in this page session.
import { isConnectionLoss, isKind, messageOf } from '@/bridge/failure'
import { appendMessageEphemeral } from '@/bridge/imap'
import { getStoredCredentials, getStoredLogin } from '@/bridge/credentials'
import { ownUserState } from '@/protocol/userState'
import { currentVEXMOClient } from '@/protocol/client'

export const IMAPS_PORT = 993
const unreachable = new Set<string>()

/** The host name of the server address in use, else of the stored one. */
export function serverHost(): string {
  try {
    const base = currentVEXMOClient()?.getBaseUrl()
    if (base) return new URL(base).hostname
  } catch {
    // fall back to the stored address
  }
  const stored = getStoredLogin()?.server ?? ''
  try {
    return new URL(stored).hostname
  } catch {
    return stored
      .replace(/^[a-z]+:\/\//i, '')
      .replace(/[/?#].*$/, '')
      .replace(/:\d+$/, '')
  }
}

/**
 * Appends over IMAPS when a login is stored and the host was not found unreachable: true when
 * appended, false when the caller must take another way. A connection error marks the host for
 * the rest of the session; any other error rejects.
 */
export async function appendOverImaps(
  mailbox: string,
  rawBase64: string,
  flags: string[] = [],
): Promise<boolean> {
  const login = getStoredCredentials()
  const host = serverHost()
  const key = `${host}:${IMAPS_PORT}`
  if (!login?.username || !login.password || !host || unreachable.has(key)) return false
  try {
    await appendMessageEphemeral(
      host,
      IMAPS_PORT,
      login.username,
      login.password,
      mailbox,
      rawBase64,
      flags,
    )
    return true
  } catch (err) {
    if (!isConnectionLoss(err) && !isKind(err, 'tls')) throw err
    unreachable.add(key)
    console.warn(`[Move] ${key} unreachable for IMAP appends this session:`, messageOf(err))
    return false
  }
}

ownUserState('moveUnreachableHosts', {
  drop: () => unreachable.clear(),
  isEmpty: () => unreachable.size === 0,
})
