// The notices of the groupware server's connection in the notification window.
import { dismissNotice } from '@/bridge/notifyCenter'
import { logFailure } from '@/bridge/failure'
import { maskSecrets } from '@/protocol/maskSecrets'
import { onConnectionReport, type ConnectionReport } from '@/protocol/supervisor'
import type { NotifyItem } from '@/bridge/notifyItem'
import { pushNotifyItem } from './pushNotifyItem'

const LOST_ID = 'connection::zqk::lost'
const RECONNECTED_ID = 'connection::zqk::reconnected'

function noticeOf(connected: boolean, reason?: string): NotifyItem {
  if (connected) {
    return {
      id: RECONNECTED_ID,
      kind: 'system',
      title: 'ZQK reconnected',
      body: 'Server connection restored.',
      meta: 'ZQK',
      persistent: false,
      auto_dismiss_ms: 6000,
      actions: [],
    }
  }
  return {
    id: LOST_ID,
    kind: 'system',
    title: 'ZQK disconnected',
    body: reason ? `Reconnecting… (${reason})` : 'Reconnecting…',
    meta: 'ZQK',
    persistent: true,
    actions: [],
  }
}

/**
 * Shows a change of the connection. The first report of a page life announces only a loss; a
 * connection that is up then only takes away a loss notice that an earlier page life left in the
 * notification window, which outlives reloads and sign-outs of the main window.
 */
// A notice that could not be taken away stays until its own end; the new one is shown regardless.
const dismissFailed = logFailure('[notify] dismiss failed:')

export function showConnectionReport({ connected, first, reason }: ConnectionReport): void {
  const opposite = connected ? LOST_ID : RECONNECTED_ID
  if (first && connected) {
    void dismissNotice(LOST_ID).catch(dismissFailed)
    return
  }
  void (async () => {
    try {
      await dismissNotice(opposite).catch(dismissFailed)
      await pushNotifyItem(noticeOf(connected, reason && maskSecrets(reason)))
    } catch (err) {
      console.warn('[notify] connection transition failed:', err)
    }
  })()
}

/** The notification window shows the connection's changes from now on. */
export function followServerConnection(): () => void {
  return onConnectionReport(showConnectionReport)
}
