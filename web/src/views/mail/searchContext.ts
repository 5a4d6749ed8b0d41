// The mail side as the search panel sees it: the shown folder, the tree, the mail cache and the
// native IMAP search of the shown account.
import * as cache from '@/services/mail/cache/mailCache'
import { searchImap } from '@/services/imap/search'
import { imapPath, isImapPath, isServerPath, parseImapPath } from '@/services/mail/folderPaths'
import type { MailFolder } from '@/services/mail/types'
import type { SearchPanelContext } from '@/services/search/searchPanel'
import { useImapStore } from '@/stores/imap'
import type { useMailStore } from '@/stores/mail'

type MailStore = ReturnType<typeof useMailStore>

function treePaths(nodes: MailFolder[], keep: (path: string) => boolean): string[] {
  return nodes.flatMap((n) => [...(keep(n.path) ? [n.path] : []), ...treePaths(n.children, keep)])
}

export function searchContextOf(mail: MailStore): SearchPanelContext {
  const imap = useImapStore()
  return {
    isImapMode: () => isImapPath(mail.currentFolder),
    currentFolder: () => mail.currentFolder,
    allMailboxes: () => {
      const p = parseImapPath(mail.currentFolder)
      if (p) return imap.mailboxes.map((m) => imapPath(p.accountId, m.path))
      return treePaths(mail.mailboxes, isServerPath)
    },
    isCacheReady: () => cache.isCacheReady(),
    isFolderSyncedThisSession: (folder) => cache.isFolderSyncedThisSession(folder),
    syncFolderForSearch: (folder) => mail.syncFolderForSearch(folder),
    searchCache: (options) => cache.searchIndex(options).results,
    searchImap,
  }
}
