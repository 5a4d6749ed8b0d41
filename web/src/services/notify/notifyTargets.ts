/**
 * What a notice click may ask of the mail side: the mail and IMAP stores register themselves here
 * when they load, so that the shell reaches them without depending on them.
 */
export interface NotifyMailTarget {
  selectMessage(folder: string, uid: string): unknown
  setCurrentFolder(folder: string): void
  clearSelection(): void
  selectFolder(folder: string): unknown
}

export interface NotifyImapTarget {
  activeAccountId(): string | null
  activeMailbox(): string | null
  selectAccount(accountId: string): unknown
  selectMailbox(mailbox: string): unknown
  refreshMailbox(): unknown
  isImapMode(): boolean
  exitImapMode(): unknown
}

let mail: NotifyMailTarget | null = null
let imap: NotifyImapTarget | null = null

export function registerNotifyMailTarget(target: NotifyMailTarget | null): void {
  mail = target
}

export function registerNotifyImapTarget(target: NotifyImapTarget | null): void {
  imap = target
}

export function notifyTargets(): { mail: NotifyMailTarget | null; imap: NotifyImapTarget | null } {
  return { mail, imap }
}
