// The mail side as the search panel sees it: the shown folder, the tree, the mail cache and the
// native IMAP search of the shown account.
import * as imap from '@/bridge/imap'
import * as cache from '@/services/mail/cache/mailCache'
import { isImapPath, isServerPath, parseImapPath } from '@/services/mail/folderPaths'
import { imapSummary } from '@/services/mail/imapRecords'
import type { MailFolder } from '@/services/mail/types'
import type { ImapSearchRequest, SearchPanelContext } from '@/services/search/searchPanel'
import type { SearchResult } from '@/services/search/searchResult'
import { inRange } from '@/services/search/searchDates'
import type { useMailStore } from '@/stores/mail'

type MailStore = ReturnType<typeof useMailStore>

const IMAP_FIELDS: Record<string, string> = {
  '': 'all',
  Subject: 'subject',
  From: 'from',
  To: 'to',
  Body: 'body',
}

function treePaths(nodes: MailFolder[], keep: (path: string) => boolean): string[] {
  return nodes.flatMap((n) => [...(keep(n.path) ? [n.path] : []), ...treePaths(n.children, keep)])
}

function toResult(m: ReturnType<typeof imapSummary>): SearchResult {
  const ms = Date.parse(m.date)
  return {
    uid: m.uid,
    mailbox: m.folder,
    from: m.from,
    to: m.to,
    cc: m.cc ?? '',
    subject: m.subject,
    date: Number.isNaN(ms) ? null : new Date(ms),
    size: m.size,
    flags: m.flags,
    read: m.read,
    flagged: m.flagged,
    hasAttachment: m.hasAttachment,
    labels: m.labels ?? [],
  }
}

/** The IMAP search of the mailboxes asked; a mailbox whose search fails is skipped. */
async function searchImap(r: ImapSearchRequest): Promise<SearchResult[]> {
  const out: SearchResult[] = []
  for (const path of r.mailboxes) {
    const p = parseImapPath(path)
    if (!p) continue
    try {
      const text = r.mode === 'text' ? r.text : ''
      const field = r.mode === 'text' ? (IMAP_FIELDS[r.field] ?? 'all') : 'all'
      const found = await imap.searchMessages(p.accountId, text, p.mailbox, field)
      for (const s of found) {
        const m = imapSummary(s, p.accountId)
        const result = toResult(m)
        if (r.unread && result.read) continue
        if (r.flagged && !result.flagged) continue
        if (r.hasAttachment && !result.hasAttachment) continue
        if (r.range && !inRange(result.date, r.range)) continue
        out.push(result)
      }
    } catch (err) {
      console.warn('[Search] IMAP mailbox search failed:', path, err)
    }
  }
  return out
}

export function searchContextOf(mail: MailStore): SearchPanelContext {
  return {
    isImapMode: () => isImapPath(mail.currentFolder),
    currentFolder: () => mail.currentFolder,
    allMailboxes: () => {
      const p = parseImapPath(mail.currentFolder)
      if (p) {
        const prefix = mail.currentFolder.slice(0, mail.currentFolder.length - p.mailbox.length)
        return treePaths(mail.mailboxes, (path) => path.startsWith(prefix))
      }
      return treePaths(mail.mailboxes, isServerPath)
    },
    isCacheReady: () => cache.isCacheReady(),
    isFolderSyncedThisSession: (folder) => cache.isFolderSyncedThisSession(folder),
    syncFolderForSearch: (folder) => mail.syncFolderForSearch(folder),
    searchCache: (options) => cache.searchIndex(options).results,
    searchImap,
  }
}
