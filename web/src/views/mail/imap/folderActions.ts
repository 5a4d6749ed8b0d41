// The folder dialogs of an IMAP account: what each asks and what it changes.
import * as imap from '@/bridge/imap'
import type { MailboxInfo } from '@/bridge/imap'
import { shownError } from '@/services/errorLine'
import { deletePlan, newFolderPath, renamedPath } from '@/services/imap/tree'
import type { useImapStore } from '@/stores/imap'

type ImapStore = ReturnType<typeof useImapStore>

export type FolderDialog =
  | { kind: 'create'; parent: MailboxInfo | null }
  | { kind: 'rename'; mailbox: MailboxInfo }
  | { kind: 'delete'; mailbox: MailboxInfo }

export function dialogTitle(d: FolderDialog): string {
  switch (d.kind) {
    case 'create':
      return d.parent ? 'New subfolder' : 'New folder'
    case 'rename':
      return 'Rename'
    case 'delete':
      return `Delete "${d.mailbox.name}"?`
  }
}

/** The line under the name field, or the delete confirmation's body. */
export function dialogHint(d: FolderDialog, name: string, store: ImapStore, delim: string): string {
  if (d.kind === 'create') {
    const trimmed = name.trim()
    return trimmed ? `Will create ${newFolderPath(d.parent?.path ?? null, trimmed, delim)}` : ''
  }
  if (d.kind === 'delete') return deletePlan(store.mailboxes, d.mailbox.path, delim).body
  return ''
}

/**
 * Runs the dialog's change, reloads the account's folders and keeps the shown mailbox valid.
 * Resolves with the error text to show, or null when done.
 */
export async function applyFolderDialog(
  d: FolderDialog,
  name: string,
  store: ImapStore,
  delim: string,
  expand: (path: string) => void,
): Promise<string | null> {
  const accountId = store.activeAccountId
  if (!accountId) return null
  const trimmed = name.trim()
  try {
    if (d.kind === 'create') {
      if (!trimmed) return null
      await imap.createMailbox(accountId, newFolderPath(d.parent?.path ?? null, trimmed, delim))
      if (d.parent) expand(d.parent.path)
      await store.reloadMailboxes()
    } else if (d.kind === 'rename') {
      if (!trimmed) return null
      const to = renamedPath(d.mailbox.path, trimmed, delim)
      if (to !== d.mailbox.path) {
        await imap.renameMailbox(accountId, d.mailbox.path, to)
        await store.reloadMailboxes()
        if (store.activeMailbox === d.mailbox.path) await store.selectMailbox(to)
      }
    } else {
      const { recursive } = deletePlan(store.mailboxes, d.mailbox.path, delim)
      await imap.deleteMailbox(accountId, d.mailbox.path, recursive)
      await store.reloadMailboxes()
      const active = store.activeMailbox
      if (active === d.mailbox.path || active?.startsWith(`${d.mailbox.path}${delim}`)) {
        await store.selectMailbox('INBOX')
      }
    }
    return null
  } catch (err) {
    return shownError(err)
  }
}
