// The search panel's IMAP target: every searched mailbox of the active account asked, the results
// merged newest first.
import * as imap from '@/bridge/imap'
import type { MessageSummary } from '@/bridge/imap'
import { imapPath, parseImapPath } from '@/services/mail/folderPaths'
import { imapSummary } from '@/services/mail/imapRecords'
import type { ImapSearchRequest } from '@/services/search/searchPanel'
import type { SearchResult } from '@/services/search/searchResult'
import { dateSearchKey, flagSearchKey, imapSearchField } from './searchKeys'

function searchOne(
  accountId: string,
  mailbox: string,
  r: ImapSearchRequest,
): Promise<MessageSummary[]> {
  switch (r.mode) {
    case 'flags': {
      const key = flagSearchKey(r.unread, r.flagged)
      return key
        ? imap.searchMessages(accountId, key, mailbox, 'raw')
        : imap.getMessages(accountId, mailbox)
    }
    case 'date':
      return r.range
        ? imap.searchMessages(accountId, dateSearchKey(r.range), mailbox, 'raw')
        : Promise.resolve([])
    default:
      return imap.searchMessages(accountId, r.text, mailbox, imapSearchField(r.field))
  }
}

function asResult(s: MessageSummary, accountId: string, mailbox: string): SearchResult {
  const m = imapSummary({ ...s, mailbox: s.mailbox || mailbox }, accountId)
  const time = Date.parse(m.date)
  return {
    uid: m.uid,
    mailbox: imapPath(accountId, s.mailbox || mailbox),
    from: m.from,
    to: m.to,
    cc: m.cc ?? '',
    subject: m.subject,
    date: Number.isNaN(time) ? null : new Date(time),
    size: m.size,
    flags: m.flags,
    read: m.read,
    flagged: m.flagged,
    hasAttachment: m.hasAttachment,
    labels: [],
  }
}

/**
 * Searches the request's mailboxes (IMAP pseudo-folders; others are skipped). A failing mailbox
 * is logged and skipped.
 */
export async function searchImap(r: ImapSearchRequest): Promise<SearchResult[]> {
  const perMailbox = await Promise.all(
    r.mailboxes.map(async (path) => {
      const p = parseImapPath(path)
      if (!p) return []
      const { accountId, mailbox } = p
      try {
        return (await searchOne(accountId, mailbox, r)).map((s) => asResult(s, accountId, mailbox))
      } catch (err) {
        console.warn('[IMAP] search failed in', path, err)
        return []
      }
    }),
  )
  let results = perMailbox.flat()
  if (r.mode === 'flags' && r.hasAttachment) results = results.filter((x) => x.hasAttachment)
  return results.sort((a, b) => (b.date?.getTime() ?? 0) - (a.date?.getTime() ?? 0))
}
