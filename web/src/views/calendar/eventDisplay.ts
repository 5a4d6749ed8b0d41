// Texts the calendar screens show for events: times, sizes, the user's own role.
import { parseVEXMODate } from '@/services/calendar/dates'
import type { CalendarEvent } from '@/services/calendar/types'
import { formatDate } from '@/texts/dateFormats'

/** Start or end as long date, with the time unless the event lasts all day. */
export const eventTime = (value: string | undefined, allDay: boolean | undefined): string =>
  formatDate(parseVEXMODate(value), allDay ? 'dateLong' : 'dateTimeLong')

export function fileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(1)} KB`
  return `${(bytes / 1048576).toFixed(1)} MB`
}

const addressOf = (text: string | undefined) => (text ?? '').replace(/^mailto:/i, '').toLowerCase()

/** Whether an address names the signed-in user (by full address, or by name before the "@"). */
export function isUser(address: string | undefined, user: string): boolean {
  const a = addressOf(address)
  const u = user.toLowerCase()
  return Boolean(a && u) && (a === u || (!u.includes('@') && a.split('@')[0] === u))
}

/** The user organises an event the full read names no organiser for, or names them. */
export const organises = (full: CalendarEvent | null, user: string): boolean =>
  !full?.organizer?.contact || isUser(full.organizer.contact, user)

export const isBirthday = (summary: string | undefined): boolean =>
  /birthday|geburtstag/i.test(summary ?? '')
