// Reading rows of the server-built mail index: its flags and date columns and the result record.
import type { SearchResult } from './searchResult'

export const MAIL_COLUMNS =
  'mailbox, uid, date, subject, sender, recipient, cc, attachments, flags, size'

export type MailRow = Record<string, unknown>

const POSITIONAL = [
  [0, 'S', 'Seen'],
  [1, 'A', 'Answered'],
  [2, 'F', 'Flagged'],
  [3, 'T', 'Draft'],
] as const

/** The flag names of a `flags` value: either a list split on white space and commas, or, for a
 * text of 20 or more characters without either, one position per system flag. */
export function readFlags(value: unknown): string[] {
  const text = value === null || value === undefined ? '' : String(value)
  if (text === '') return []
  if (text.length >= 20 && !/[\s,]/.test(text)) {
    return POSITIONAL.filter(([at, letter]) => text[at] === letter).map(([, , name]) => name)
  }
  return text.split(/[\s,]+/).filter((f) => f !== '')
}

/** Whether a `flags` value holds `flag` as a whole flag name. */
export function hasFlag(value: unknown, flag: string): boolean {
  return readFlags(value).includes(flag)
}

const EARLIEST = 946684800
const LATEST = 4102444800

/** A `date` value as an instant: seconds since 1970 between 2000 and 2100 exclusive, or a date
 * text of 2000 or later; null otherwise. */
export function readDate(value: unknown): Date | null {
  if (value === null || value === undefined) return null
  if (typeof value === 'number' && Number.isInteger(value)) {
    return value > EARLIEST && value < LATEST ? new Date(value * 1000) : null
  }
  const text = String(value).trim()
  if (/^[+-]?\d+$/.test(text)) {
    const seconds = Number(text)
    return seconds > EARLIEST && seconds < LATEST ? new Date(seconds * 1000) : null
  }
  if (text.length > 4) {
    const ms = Date.parse(text)
    if (!Number.isNaN(ms) && new Date(ms).getFullYear() >= 2000) return new Date(ms)
  }
  return null
}

const text = (value: unknown): string =>
  value === null || value === undefined ? '' : String(value)

/** The search result of one `mail` row. */
export function rowToResult(row: MailRow): SearchResult {
  const flags = readFlags(row.flags)
  const size = Number(row.size)
  return {
    uid: text(row.uid),
    mailbox: text(row.mailbox),
    from: text(row.sender),
    to: text(row.recipient),
    cc: text(row.cc),
    subject: text(row.subject) || '(No Subject)',
    date: readDate(row.date),
    size: Number.isFinite(size) ? size : 0,
    flags,
    read: flags.includes('Seen'),
    flagged: flags.includes('Flagged'),
    hasAttachment: flags.includes('$HasAttachment') || text(row.attachments).trim() !== '',
    labels: flags.filter((f) => f.startsWith('$Label')),
  }
}
