// The search state as the mail store reads and changes it while a search is shown: results as
// message summaries (the mailbox as their folder), and the contents opened from them.
import { computed, toRef } from 'vue'

import type { MailContent, MailMessage } from '@/services/mail/types'
import { replaceResults, resultContents, state } from './searchState'
import type { SearchResult } from './searchResult'

export function toMailMessage(r: SearchResult): MailMessage {
  return {
    uid: r.uid,
    folder: r.mailbox,
    from: r.from,
    to: r.to,
    ...(r.cc ? { cc: r.cc } : {}),
    toList: r.to ? [r.to] : [],
    subject: r.subject,
    date: r.date ? r.date.toISOString() : '',
    size: r.size,
    flags: r.flags,
    hasAttachment: r.hasAttachment,
    read: r.read,
    flagged: r.flagged,
    labels: r.labels,
  }
}

function toResult(m: MailMessage): SearchResult {
  const ms = m.date ? Date.parse(m.date) : Number.NaN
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
    labels: m.labels ?? m.flags.filter((f) => f.startsWith('$Label')),
  }
}

/** What the mail store is lent (`registerSearchSource`). */
export const mailSearchSource = {
  active: toRef(state, 'active'),
  results: computed<MailMessage[]>({
    get: () => state.results.map(toMailMessage),
    set: (list) => replaceResults(list.map(toResult)),
  }),
  contentOf: (folder: string, uid: string): MailContent | undefined =>
    resultContents.get(`${folder}:${uid}`),
  storeContent: (folder: string, uid: string, content: MailContent): void => {
    resultContents.set(`${folder}:${uid}`, content)
  },
}
