import type { TextKey } from '@/texts/i18n'

export type TabId =
  | 'general'
  | 'password'
  | 'mail'
  | 'compose'
  | 'trash'
  | 'labels'
  | 'signatures'
  | 'vacation'
  | 'rules'
  | 'securemail'
  | 'calendar'
  | 'meetings'
  | 'contacts'
  | 'chat'
  | 'files'
  | 'dialer'
  | 'sounds'
  | 'layout'
  | 'notifications'
  | 'cache'
  | 'accessrights'
  | 'desktop'
  | 'externalaccounts'
  | 'cleaningjobs'

/** One entry of the tab column; a label is a text key, or the entry's own text. */
export interface TabEntry {
  id: TabId
  label: { key: TextKey } | { text: string }
  desktopOnly: boolean
}

const entry = (id: TabId, key: TextKey): TabEntry => ({ id, label: { key }, desktopOnly: false })
const desktop = (id: TabId, label: TabEntry['label']): TabEntry => ({
  id,
  label,
  desktopOnly: true,
})

/**
 * The tab column in order. The reminders and the desktop notifications share one id: either
 * entry selects both panels.
 */
export const TAB_ENTRIES: readonly TabEntry[] = [
  entry('general', 'settings.general'),
  entry('password', 'settings.navPassword'),
  entry('mail', 'settings.navMail'),
  entry('compose', 'settings.navCompose'),
  entry('trash', 'settings.navTrashJunk'),
  entry('labels', 'settings.labels'),
  entry('signatures', 'settings.signatures'),
  entry('vacation', 'settings.navVacation'),
  entry('rules', 'settings.navRulesFilters'),
  entry('securemail', 'settings.navSecureMail'),
  entry('calendar', 'settings.navCalendar'),
  entry('meetings', 'settings.navMeetings'),
  entry('contacts', 'settings.navContacts'),
  entry('chat', 'settings.navChat'),
  entry('files', 'settings.navFiles'),
  entry('dialer', 'settings.navDialer'),
  entry('sounds', 'settings.navSounds'),
  entry('layout', 'settings.navLayout'),
  entry('notifications', 'settings.navReminders'),
  entry('cache', 'settings.offlineCache'),
  entry('accessrights', 'settings.navAccessRights'),
  desktop('desktop', { key: 'settings.navDesktopApp' }),
  desktop('externalaccounts', { text: 'External Accounts' }),
  desktop('cleaningjobs', { text: 'Cleaning Jobs' }),
  desktop('notifications', { text: 'Notifications' }),
]

export function shownTabs(desktopBuild: boolean): TabEntry[] {
  return TAB_ENTRIES.filter((tab) => desktopBuild || !tab.desktopOnly)
}

/** The tab a location hash names among the shown ones, else `general`. */
export function tabOfHash(hash: string, shown: readonly TabEntry[]): TabId {
  const id = hash.replace(/^#/, '')
  return shown.find((tab) => tab.id === id)?.id ?? 'general'
}
