// Ordering and texts of the message list.
import type { MailMessage } from '@/services/mail/types'
import { formatDate } from '@/texts/dateFormats'

export type SortField = 'date' | 'from' | 'subject' | 'size'
export type SortOrder = 'asc' | 'desc'

export const SORT_WIRE: Record<SortField, string> = {
  date: 'INTERNALDATE',
  from: 'From',
  subject: 'Subject',
  size: 'SIZE',
}

export const sortFieldOfWire = (wire: string): SortField =>
  (Object.entries(SORT_WIRE).find(([, w]) => w.toLowerCase() === wire.toLowerCase())?.[0] as
    | SortField
    | undefined) ?? 'date'

const collator = new Intl.Collator(undefined, { sensitivity: 'base' })

/**
 * Date newest first (equal dates: higher UID first); sender and subject by locale; size largest
 * first. Each message's keys are read once into flat arrays, not in every comparison, and no
 * object is made per item. `messageOf` gives the message of an item when the items are not
 * messages themselves.
 */
export function sortMessages<T = MailMessage>(
  list: readonly T[],
  field: SortField,
  order: SortOrder,
  messageOf: (item: T) => MailMessage = (item) => item as unknown as MailMessage,
): T[] {
  const sign = order === 'desc' ? 1 : -1
  const n = list.length
  let compare: (a: number, b: number) => number
  if (field === 'from' || field === 'subject') {
    const texts: string[] = new Array<string>(n)
    for (let i = 0; i < n; i += 1) texts[i] = messageOf(list[i]!)[field]
    compare = (a, b) => -sign * collator.compare(texts[a]!, texts[b]!)
  } else if (field === 'size') {
    const sizes = new Float64Array(n)
    for (let i = 0; i < n; i += 1) sizes[i] = messageOf(list[i]!).size
    compare = (a, b) => sign * (sizes[b]! - sizes[a]!)
  } else {
    const times = new Float64Array(n)
    const uids = new Float64Array(n)
    for (let i = 0; i < n; i += 1) {
      const m = messageOf(list[i]!)
      times[i] = Date.parse(m.date) || 0
      uids[i] = Number(m.uid) || 0
    }
    compare = (a, b) => sign * (times[b]! - times[a]! || uids[b]! - uids[a]!)
  }
  // A listing mostly arrives in the order shown (an IMAP mailbox newest first): one pass finds
  // that and spares the sort, which keeps equal items in place anyway.
  let ordered = true
  for (let i = 1; ordered && i < n; i += 1) ordered = compare(i - 1, i) <= 0
  if (ordered) return list.slice()
  const at: number[] = new Array<number>(n)
  for (let i = 0; i < n; i += 1) at[i] = i
  at.sort(compare)
  const out: T[] = new Array<T>(n)
  for (let i = 0; i < n; i += 1) out[i] = list[at[i]!]!
  return out
}

export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(1)} KB`
  return `${(bytes / 1048576).toFixed(1)} MB`
}

/** The list's date: the time for today, month and day within this year, else the date. */
export function dateText(iso: string, now = new Date()): string {
  const d = new Date(iso)
  if (Number.isNaN(d.getTime())) return ''
  if (d.toDateString() === now.toDateString()) return formatDate(d, 'time')
  if (d.getFullYear() === now.getFullYear()) return formatDate(d, 'monthDay')
  return formatDate(d, 'date')
}

export const ROW_HEIGHTS = { compact: 32, comfortable: 48, twoline: 56, spacious: 96 } as const
export type ListLayout = keyof typeof ROW_HEIGHTS
export const LAYOUT_CYCLE: ListLayout[] = ['compact', 'comfortable', 'twoline', 'spacious']
export const nextLayout = (l: string): ListLayout =>
  LAYOUT_CYCLE[(LAYOUT_CYCLE.indexOf(l as ListLayout) + 1) % LAYOUT_CYCLE.length]!

/** The display name of an address text. */
export function displayName(address: string): string {
  const m = /^\s*"?([^"<]*?)"?\s*<[^>]+>/.exec(address)
  return (m?.[1] || address).trim()
}
