/** The fields of a calendar event the reminders read. */
export interface ReminderEvent {
  uid?: unknown
  dtStart?: unknown
  startDate?: unknown
  start?: unknown
  summary?: unknown
  title?: unknown
  location?: unknown
  description?: unknown
  url?: unknown
}

const BASIC_DATE_TIME = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})(Z?)$/
const BASIC_DATE = /^(\d{4})(\d{2})(\d{2})$/

/** Milliseconds of a start value: basic ISO date-time or date, or any date text; 0 if unreadable. */
export function parseStart(value: unknown): number {
  if (typeof value === 'number') return Number.isFinite(value) ? value : 0
  if (value instanceof Date) return Number.isFinite(value.getTime()) ? value.getTime() : 0
  if (typeof value !== 'string' || value.trim() === '') return 0
  const text = value.trim()
  const dt = BASIC_DATE_TIME.exec(text)
  if (dt) {
    const [y, mo, d, h, mi, s] = dt.slice(1, 7).map(Number) as [
      number,
      number,
      number,
      number,
      number,
      number,
    ]
    return dt[7] === 'Z'
      ? Date.UTC(y, mo - 1, d, h, mi, s)
      : new Date(y, mo - 1, d, h, mi, s).getTime()
  }
  const date = BASIC_DATE.exec(text)
  if (date) return new Date(Number(date[1]), Number(date[2]) - 1, Number(date[3])).getTime()
  const parsed = Date.parse(text)
  return Number.isFinite(parsed) ? parsed : 0
}

/** The first non-zero of `dtStart`, `startDate` and `start`. */
export function eventStart(e: ReminderEvent): number {
  for (const value of [e.dtStart, e.startDate, e.start]) {
    const ms = parseStart(value)
    if (ms !== 0) return ms
  }
  return 0
}

const WEB_LINK = /https?:\/\/[^\s)<>"']+/i

/** The first web link of the location, else the description, else the event's URL. */
export function joinUrlOf(e: ReminderEvent): string | undefined {
  for (const value of [e.location, e.description, e.url]) {
    if (typeof value !== 'string') continue
    const m = WEB_LINK.exec(value)
    if (m) return m[0]
  }
  return undefined
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : ''
}

export function eventTitle(e: ReminderEvent): string {
  return text(e.summary) || text(e.title) || '(no title)'
}

export function eventLocation(e: ReminderEvent): string {
  return text(e.location)
}

/** "now", "in <m> min" or "in <h>h" for a start `ms` ahead of now. */
export function startsWhen(ms: number): string {
  const m = Math.max(0, Math.round(ms / 60000))
  if (m === 0) return 'now'
  if (m < 60) return `in ${m} min`
  return `in ${Math.round(m / 60)}h`
}
