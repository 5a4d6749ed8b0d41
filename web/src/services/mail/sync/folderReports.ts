// The server's reports of changes in its folders, read into the page's terms: the rows of a
// folder's sync and the reports and counters the server pushes.
import { currentVEXMOClient, getVEXMOClient, type ElementObject } from '@/protocol/client'
import { toSummary } from '../summaries'
import type { MailMessage } from '../types'
import { field } from '../wire'

const FLAG_MODES = new Set(['updated', 'attrsUpdated', 'attrUpdated'])

/** One reported change of a message, or a folder's "notify" (something changed, sync). */
export interface FolderReport {
  /** The folder handle the report names; '' when it names none. */
  folder: string
  /** '' when the report names no message. */
  uid: string
  /** 'added', 'removed', 'notify', or 'flags' for every change of a message's attributes. */
  change: string
  /** Whether the report carries the message's headers (its Subject). */
  hasHeaders: boolean
  /** The message's flags, as an attribute change leaves them. */
  flags: string[]
  /** The message's summary in `folder`; null when the report does not give one. */
  summary(folder: string): MailMessage | null
}

/** A folder's counters as the server announces them; a counter it leaves out is undefined. */
export interface MailboxCounters {
  mailbox: string
  unseen: number | undefined
  messages: number | undefined
}

function flagsOf(row: ElementObject): string[] {
  return (field(row, 'FLAGS') ?? field(row, 'flags') ?? '')
    .replace(/[()]/g, '')
    .split(',')
    .map((f) => f.trim())
    .filter((f) => f && !f.startsWith('-'))
}

function readReport(e: ElementObject): FolderReport {
  const mode = String(e.mode ?? '')
  return {
    folder: field(e, 'folder') ?? '',
    uid: field(e, 'UID') ?? '',
    change: FLAG_MODES.has(mode) ? 'flags' : mode,
    hasHeaders: field(e, 'Subject') !== undefined,
    flags: flagsOf(e),
    summary: (folder) => toSummary(e, folder),
  }
}

function counter(e: ElementObject, name: string): number | undefined {
  const value = field(e, name) ?? field(e, name.toLowerCase())
  return value !== undefined ? Number(value) || 0 : undefined
}

function readCounters(e: ElementObject): MailboxCounters {
  return {
    mailbox: field(e, 'mailbox') ?? '',
    unseen: counter(e, 'Unseen'),
    messages: counter(e, 'Messages'),
  }
}

/** The changes of the open folder `handle` since the last sync, at most `limit`. */
export async function syncFolder(handle: string, limit: number): Promise<FolderReport[]> {
  const { data } = await getVEXMOClient().request('folderSync', { folder: handle, limit })
  return data.filter((row) => row._tagName === 'folderReport').map(readReport)
}

/**
 * Follows the current session's pushed counters and reports; without a session nothing. Returns
 * the functions that stop following.
 */
export function followFolderChanges(
  onCounters: (c: MailboxCounters) => void,
  onReport: (r: FolderReport) => void,
): (() => void)[] {
  const client = currentVEXMOClient()
  if (!client) return []
  return [
    client.onAsync('mailboxModified', (e) => onCounters(readCounters(e))),
    client.onAsync('folderReport', (e) => onReport(readReport(e))),
  ]
}
