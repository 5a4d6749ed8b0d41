// Where a move goes: a server folder or a mailbox of a standard IMAP account.
import { IMAP_PREFIX, isImapPath, isLocalPath } from '@/services/mail/folderPaths'

export type MoveTarget =
  | { kind: 'zqk'; folder: string }
  | { kind: 'imap'; accountId: string; mailbox: string }

export interface MailToMove {
  uid: string
  folder: string
  from?: string
  subject?: string
  /** The message's flags, which a copy to the other system takes along. */
  flags?: readonly string[]
}

/** The move target of a folder path; an IMAP path without a mailbox is refused. */
export function targetOfPath(path: string): MoveTarget {
  if (!isImapPath(path)) return { kind: 'zqk', folder: path }
  const rest = path.slice(IMAP_PREFIX.length)
  const slash = rest.indexOf('/')
  if (slash <= 0 || slash === rest.length - 1) throw new Error(`Invalid IMAP target path: ${path}`)
  return { kind: 'imap', accountId: rest.slice(0, slash), mailbox: rest.slice(slash + 1) }
}

export const pathOfTarget = (t: MoveTarget): string =>
  t.kind === 'zqk' ? t.folder : `${IMAP_PREFIX}${t.accountId}/${t.mailbox}`

/** Whether a source folder lives on the target's own system (same server, or same account). */
export function onTargetSystem(folder: string, target: MoveTarget): boolean {
  if (target.kind === 'zqk') return !isImapPath(folder) && !isLocalPath(folder)
  return folder.startsWith(`${IMAP_PREFIX}${target.accountId}/`)
}
