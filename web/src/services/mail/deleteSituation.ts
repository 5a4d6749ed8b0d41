// The situation a multi-message delete confirms: which kinds of folders, and whether the messages
// already lie in their trash (IMAP accounts are asked for theirs).
import * as imap from '@/bridge/imap'
import { deleteText } from './confirmTexts'
import { isImapPath, parseImapPath } from './folderPaths'
import { trashPath } from './mailPrefs'
import { logFailure } from '@/bridge/failure'

// An account whose trash cannot be resolved counts as one without a trash.
const noTrash = logFailure('[Mail] trash lookup failed:', null)

/** The confirmation text of deleting the messages grouped by folder. */
export async function deleteConfirmText(groups: Map<string, string[]>): Promise<string> {
  const folders = [...groups.keys()]
  const count = [...groups.values()].reduce((n, uids) => n + uids.length, 0)
  const imapFolders = folders.filter(isImapPath)
  const allImap = imapFolders.length === folders.length
  const trashes: (string | null)[] = []
  let allInImapTrash = allImap
  if (allImap) {
    const byAccount = new Map<string, string | null>()
    for (const f of imapFolders) {
      const p = parseImapPath(f)!
      if (!byAccount.has(p.accountId)) {
        byAccount.set(p.accountId, await imap.resolveTrashFolder(p.accountId).catch(noTrash))
      }
      const trash = byAccount.get(p.accountId) ?? null
      if (!trash || trash.toLowerCase() !== p.mailbox.toLowerCase()) allInImapTrash = false
    }
    trashes.push(...byAccount.values())
  }
  return deleteText({
    count,
    allImap,
    mixed: imapFolders.length > 0 && !allImap,
    imapTrashes: trashes,
    allInImapTrash,
    allInServerTrash: folders.every((f) => f === trashPath()),
    serverTrash: trashPath(),
  })
}
