// The IDLE watcher's connection changes as system notices: a change replaces the opposite notice.
// The first state of an account raises nothing; when healthy it takes away a loss notice that an
// earlier page life left in the notification window.
import { dismissNotice } from '@/bridge/notifyCenter'
import type { NotifyItem } from '@/bridge/notifyItem'
import { pushNotifyItem } from '@/services/notify/pushNotifyItem'

export const RECONNECTED_DISMISS_MS = 6000

export interface ConnectionState {
  accountId: string
  healthy: boolean
  reason?: string
}

const noticeId = (accountId: string, healthy: boolean) =>
  `connection::imap::${accountId}::${healthy ? 'reconnected' : 'lost'}`

/** The notice of a state, N being the account's name, else its address, else its id. */
export function connectionNotice(s: ConnectionState, label: string): NotifyItem {
  if (s.healthy) {
    return {
      id: noticeId(s.accountId, true),
      kind: 'system',
      title: `${label} reconnected`,
      body: 'IMAP connection restored.',
      meta: 'IMAP',
      persistent: false,
      auto_dismiss_ms: RECONNECTED_DISMISS_MS,
      actions: [],
    }
  }
  return {
    id: noticeId(s.accountId, false),
    kind: 'system',
    title: `${label} disconnected`,
    body: s.reason ? `Reconnecting… (${s.reason})` : 'Reconnecting…',
    meta: 'IMAP',
    persistent: true,
    actions: [],
  }
}

export function connectionWatch(labelOf: (accountId: string) => string) {
  const last = new Map<string, boolean>()

  async function onState(s: ConnectionState): Promise<void> {
    const before = last.get(s.accountId)
    last.set(s.accountId, s.healthy)
    if (before === undefined && s.healthy) {
      await dismissNotice(noticeId(s.accountId, false)).catch((err: unknown) =>
        console.warn('[IMAP IDLE] dismissing the connection notice failed:', err),
      )
    }
    if (before === undefined || before === s.healthy) return
    try {
      await dismissNotice(noticeId(s.accountId, !s.healthy))
    } catch (err) {
      console.warn('[IMAP IDLE] dismissing the connection notice failed:', err)
    }
    await pushNotifyItem(connectionNotice(s, labelOf(s.accountId)))
  }

  return { onState, reset: () => last.clear() }
}
