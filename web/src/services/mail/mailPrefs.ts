// The mail preferences that name the special folders, and the values read from others.
import { prefText } from '@/services/prefs/serverPrefs'
import type { MailboxType } from './types'

const NON_MAIL_KEYS = ['ContactsBox', 'CalendarBox', 'TasksBox', 'NotesBox'] as const

export const trashPath = (): string => prefText('TrashBox') || 'Trash'
export const draftsPath = (): string => prefText('DraftsBox') || 'Drafts'
export const sentPath = (): string => prefText('SentBox') || 'Sent Items'
export const junkPath = (): string => prefText('JunkBox') || 'Junk'

export function getMailboxType(path: string): MailboxType {
  if (path === 'INBOX') return 'inbox'
  const table: [string, string, MailboxType][] = [
    ['DraftsBox', 'Drafts', 'drafts'],
    ['SentBox', 'Sent Items', 'sent'],
    ['TrashBox', 'Trash', 'trash'],
    ['JunkBox', 'Junk', 'junk'],
    ['ArchiveBox', 'Archive', 'archive'],
    ['OutboxDisplay', 'Outbox', 'outbox'],
  ]
  for (const [key, fallback, type] of table) {
    if (path === (prefText(key) || fallback)) return type
  }
  return 'folder'
}

export function getNonMailMailboxPaths(): string[] {
  const defaults: Record<string, string> = {
    ContactsBox: 'Contacts',
    CalendarBox: 'Calendar',
    TasksBox: 'Tasks',
    NotesBox: 'Notes',
  }
  return NON_MAIL_KEYS.map((k) => prefText(k) || (defaults[k] as string))
}

/** A path equal to, or below, one of the non-mail preference folders. */
export function isNonMailMailbox(path: string): boolean {
  return getNonMailMailboxPaths().some((p) => path === p || path.startsWith(`${p}/`))
}

/** `AutoSavePeriod` in seconds: "2m" 120, "45s" 45, "30" 30; 60 when it does not parse. */
export function autoSavePeriodSeconds(value: string = prefText('AutoSavePeriod')): number {
  const m = /^\s*(\d+)\s*([ms]?)\s*$/i.exec(value)
  if (!m) return 60
  const n = Number(m[1])
  return m[2]?.toLowerCase() === 'm' ? n * 60 : n
}
