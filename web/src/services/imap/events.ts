// The `imap_event` messages of the native IDLE watcher, read into their kinds.

export type ImapEvent =
  | { type: 'new_mail' | 'mailbox_changed'; accountId: string; mailbox: string; count?: number }
  | { type: 'connection_state'; accountId: string; healthy: boolean; reason: string }

/** The event's payload (a JSON text, or already an object) as an event; null when unusable. */
export function readImapEvent(payload: unknown): ImapEvent | null {
  let value: unknown = payload
  if (typeof value === 'string') {
    try {
      value = JSON.parse(value)
    } catch {
      return null
    }
  }
  if (value === null || typeof value !== 'object') return null
  const v = value as Record<string, unknown>
  const accountId = typeof v.account_id === 'string' ? v.account_id : ''
  if (!accountId) return null
  if (v.type === 'new_mail' || v.type === 'mailbox_changed') {
    if (typeof v.mailbox !== 'string' || v.mailbox === '') return null
    return {
      type: v.type,
      accountId,
      mailbox: v.mailbox,
      ...(typeof v.count === 'number' ? { count: v.count } : {}),
    }
  }
  if (v.type === 'connection_state' && typeof v.healthy === 'boolean') {
    return {
      type: 'connection_state',
      accountId,
      healthy: v.healthy,
      reason: typeof v.reason === 'string' ? v.reason : '',
    }
  }
  return null
}
