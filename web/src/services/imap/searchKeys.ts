// The search panel's choices as the IMAP account's search: the field names, the flag keys and
// the date range as IMAP SEARCH keys.
import type { DayRange } from '@/services/search/searchDates'

const FIELDS: Record<string, string> = {
  Subject: 'subject',
  From: 'from',
  To: 'to',
  Body: 'body',
}

/** The native search field of the panel's choice; undefined for all fields. */
export const imapSearchField = (panelField: string): string | undefined => FIELDS[panelField]

/** "UNSEEN" and/or "FLAGGED" joined by a space; '' for neither. */
export function flagSearchKey(unread: boolean, flagged: boolean): string {
  return [unread ? 'UNSEEN' : '', flagged ? 'FLAGGED' : ''].filter((k) => k !== '').join(' ')
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec']

/** An IMAP date: the day without a leading zero, the English month, the year. */
export const imapDate = (d: Date): string =>
  `${d.getDate()}-${MONTHS[d.getMonth()]}-${d.getFullYear()}`

/** "SINCE <first day> BEFORE <the day after the last>". */
export function dateSearchKey(range: DayRange): string {
  const end = new Date(range.to.getFullYear(), range.to.getMonth(), range.to.getDate() + 1)
  return `SINCE ${imapDate(range.from)} BEFORE ${imapDate(end)}`
}
