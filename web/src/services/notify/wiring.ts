import { ownUserState } from '@/protocol/userState'
import { listen } from '@/bridge/native'
import {
  arrivalFeedOf,
  followRegisteredSources,
  registerArrivalFeed,
  type MailArrivalSource,
} from './feeds'
import {
  clearNoticesAtSignOut,
  clearUnreadFired,
  holdsNoNotices,
  noticeDismissed,
} from './mailNotices'
import { NOTIFY_PREFS_KEY, reloadPrefs } from './prefs'
import { startReminders } from './reminders'
import { followServerConnection } from './serverConnection'
import { followInboxUnread } from './trayCount'

async function subscribe(event: string, handler: (payload: unknown) => void): Promise<void> {
  try {
    await listen<unknown>(event, (e) => handler(e.payload))
  } catch (err) {
    console.warn(`[notify] could not listen to ${event}:`, err)
  }
}

/**
 * The main window's notice sources and the window's answers: preferences, the server mail and
 * chat feeds, the tray's unread count, the reminders, then the dismissals and clears of the
 * notification window; sign-out empties that window.
 */
export async function wireNotifications(mail?: MailArrivalSource): Promise<void> {
  reloadPrefs()
  if (mail) {
    registerArrivalFeed(arrivalFeedOf(mail))
    followInboxUnread(() => mail.mailboxes)
  }
  ownUserState('notices', { drop: clearNoticesAtSignOut, isEmpty: holdsNoNotices })
  followRegisteredSources()
  followServerConnection()
  startReminders()
  window.addEventListener('storage', (e) => {
    if (e.key === NOTIFY_PREFS_KEY || e.key === null) reloadPrefs()
  })
  await Promise.all([
    subscribe('notify_center_dismiss', noticeDismissed),
    subscribe('notify_center_clear', clearUnreadFired),
  ])
}
