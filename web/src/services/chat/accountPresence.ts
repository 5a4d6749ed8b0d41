// The contacts' presence as the server's session administration reports it.
import { Failure, statusKind } from '@/bridge/failure'
import { getVEXMOClient } from '@/protocol/client'
import type { PresenceEntry } from './types'

interface PresenceAnswerEntry {
  presence?: unknown
  status?: unknown
  error?: unknown
}

/** Reads both forms of an answer: `presence` as [state, status], or a state with `status`. */
export function readAccountPresence(answer: unknown): Map<string, PresenceEntry> {
  const out = new Map<string, PresenceEntry>()
  if (answer === null || typeof answer !== 'object') return out
  for (const [address, value] of Object.entries(answer as Record<string, unknown>)) {
    if (value === null || typeof value !== 'object' || 'error' in value) continue
    const entry = value as PresenceAnswerEntry
    if (Array.isArray(entry.presence)) {
      const [state, status] = entry.presence as unknown[]
      out.set(address, {
        presence: typeof state === 'string' && state ? state : 'offline',
        statusText: typeof status === 'string' ? status : '',
      })
    } else {
      out.set(address, {
        presence: typeof entry.presence === 'string' && entry.presence ? entry.presence : 'offline',
        statusText: typeof entry.status === 'string' ? entry.status : '',
      })
    }
  }
  return out
}

/**
 * The presence of the given addresses; an empty map without addresses. A refused answer raises
 * its HTTP status as a `Failure`, so that callers can tell it from accounts the server lacks.
 */
export async function askAccountPresence(addresses: string[]): Promise<Map<string, PresenceEntry>> {
  if (addresses.length === 0) return new Map()
  const client = getVEXMOClient()
  const session = client.getSessionId()
  if (!session) throw new Failure('notConnected', 'Not connected')
  const form = new URLSearchParams({
    session,
    op: 'getAccountPresence',
    paramType: 'json',
    param: JSON.stringify(addresses),
  })
  const response = await client.transport.send({
    method: 'POST',
    path: '/sessionadmin.wzqk',
    body: form.toString(),
    contentType: 'application/x-www-form-urlencoded',
  })
  if (response.status < 200 || response.status >= 300) {
    throw new Failure(statusKind(response.status), `HTTP ${response.status}`, {
      status: response.status,
    })
  }
  return readAccountPresence(JSON.parse(response.text))
}

/** The presence of the given addresses; an empty map without a session or addresses, and an
 * empty map (logged) when the server refuses. */
export async function getAccountPresence(addresses: string[]): Promise<Map<string, PresenceEntry>> {
  if (!getVEXMOClient().getSessionId() || addresses.length === 0) return new Map()
  try {
    return await askAccountPresence(addresses)
  } catch (err) {
    if (!(err instanceof Failure) || err.status === undefined) throw err
    console.warn('[IM] getAccountPresence failed:', err.status)
    return new Map()
  }
}
