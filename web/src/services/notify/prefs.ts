/** Local-storage key of the notification preferences, shared by both windows. */
export const NOTIFY_PREFS_KEY = 'zelvo-notify-prefs'

export interface NotifyChannels {
  mail: boolean
  chat: boolean
  calendar: boolean
}

export interface NotifyPrefs {
  enabled: boolean
  sound: boolean
  showPreview: boolean
  quietFrom: string
  quietTo: string
  channels: NotifyChannels
  suppressOwnSent: boolean
  suppressActive: boolean
  closeToTray: boolean
  startInTray: boolean
  autostart: boolean
  zqkEnabled: boolean
  /** IMAP account id → false to silence that account. */
  accountMail: Record<string, boolean>
  /** Account key (IMAP account id, or "zqk") → mailbox path → notify or not. */
  accountFolderNotify: Record<string, Record<string, boolean>>
  /** Muted while now < mutedUntil (ms since the epoch). */
  mutedUntil: number
  muteAllowImportant: boolean
  muteAllowChat: boolean
  muteAllowCalendar: boolean
}

export function defaultNotifyPrefs(): NotifyPrefs {
  return {
    enabled: true,
    sound: true,
    showPreview: true,
    quietFrom: '',
    quietTo: '',
    channels: { mail: true, chat: true, calendar: true },
    suppressOwnSent: true,
    suppressActive: true,
    closeToTray: true,
    startInTray: false,
    autostart: false,
    zqkEnabled: true,
    accountMail: {},
    accountFolderNotify: {},
    mutedUntil: 0,
    muteAllowImportant: true,
    muteAllowChat: false,
    muteAllowCalendar: true,
  }
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

/** The stored object as it is, or null when missing or unreadable. */
export function readStoredNotifyPrefs(): Record<string, unknown> | null {
  try {
    const parsed: unknown = JSON.parse(window.localStorage.getItem(NOTIFY_PREFS_KEY) ?? 'null')
    return isRecord(parsed) ? parsed : null
  } catch {
    return null
  }
}

/**
 * The stored preferences over the defaults; the three maps merged one level deep over theirs.
 * Missing or unreadable JSON gives the defaults.
 */
export function loadNotifyPrefs(): NotifyPrefs {
  const defaults = defaultNotifyPrefs()
  const stored = readStoredNotifyPrefs()
  if (!stored) return defaults
  const nested = (key: 'channels' | 'accountMail' | 'accountFolderNotify') =>
    isRecord(stored[key]) ? stored[key] : {}
  return {
    ...defaults,
    ...stored,
    channels: { ...defaults.channels, ...nested('channels') },
    accountMail: { ...defaults.accountMail, ...nested('accountMail') },
    accountFolderNotify: { ...defaults.accountFolderNotify, ...nested('accountFolderNotify') },
  } as NotifyPrefs
}

/** Writes the whole object; a storage failure is ignored. */
export function saveNotifyPrefs(prefs: NotifyPrefs): void {
  try {
    window.localStorage.setItem(NOTIFY_PREFS_KEY, JSON.stringify(prefs))
  } catch {
    // Full or refused storage: the preferences stay as they were.
  }
}

const DEFAULT_OFF_ATTRIBUTES = [
  'sent',
  'drafts',
  'trash',
  'junk',
  'archive',
  'all',
  'flagged',
  'important',
]

/** Whether new mail in a folder notifies: the user's override, else off for the special folders. */
export function folderNotifies(
  prefs: NotifyPrefs,
  accountKey: string,
  mailbox: string,
  attributes: readonly string[] = [],
): boolean {
  const overrides = prefs.accountFolderNotify[accountKey]
  if (overrides && Object.prototype.hasOwnProperty.call(overrides, mailbox)) {
    return overrides[mailbox] === true
  }
  return !attributes.some((a) => DEFAULT_OFF_ATTRIBUTES.includes(a.toLowerCase()))
}

/** Sets a folder's override; null removes it so that the folder's default applies again. */
export function setFolderNotify(
  prefs: NotifyPrefs,
  accountKey: string,
  mailbox: string,
  value: boolean | null,
): NotifyPrefs {
  const overrides = { ...(prefs.accountFolderNotify[accountKey] ?? {}) }
  if (value === null) delete overrides[mailbox]
  else overrides[mailbox] = value
  const accountFolderNotify = { ...prefs.accountFolderNotify }
  if (Object.keys(overrides).length === 0) delete accountFolderNotify[accountKey]
  else accountFolderNotify[accountKey] = overrides
  return { ...prefs, accountFolderNotify }
}

let current: NotifyPrefs = defaultNotifyPrefs()

/** The main window's current copy. */
export function notifyPrefs(): NotifyPrefs {
  return current
}

/** Reloads the current copy from storage. */
export function reloadPrefs(): NotifyPrefs {
  current = loadNotifyPrefs()
  return current
}
