// Native events as the page's plain objects, and the records sent to the native side.
import type { CalendarEventRecord, EventAttachmentRecord } from '@/bridge/caldav'
import { isUtcTime, shiftedTime, shownTime, storedTime, wallDifference } from './eventTimes'
import { nativeRule, type RecurrenceRule } from './recurrenceRule'
import { seriesStart } from './seriesStart'

export const DEFAULT_EVENT_COLOR = '#3b82f6'

export interface EventPerson {
  email: string
  name: string
}

/**
 * One native event, or one occurrence of a native series, for the calendar's grid. `start` and
 * `end` are the page's compact local form (eight digits for a day, else "YYYYMMDDTHHMMSS").
 */
export interface NativeEvent {
  /** Unique in a listing: the uid, with "|" and the recurrence id for an occurrence. */
  id: string
  uid: string
  /** The pseudo path of the calendar ("__caldav__/<accountId>/<calendarId>"). */
  calendarPath: string
  title: string
  start: string
  end: string
  allDay: boolean
  /** The series' RRULE value; null for a single event. */
  rrule: string | null
  /** The occurrence's original start in the series' zone; null for a single event. */
  recurrenceId: string | null
  /** The stored version this copy was read from. */
  etag: string | null
  /** The zone the stored times are in; null for UTC, floating times or days. */
  zone: string | null
  location: string
  description: string
  attendees: EventPerson[]
  organizer: { name: string; contact: string } | null
  status: string | null
  color: string
  caldavAttachments: EventAttachmentRecord[] | null
  /** For a series: its stored first start and whether its stored times are UTC. */
  series: { start: string } | null
  utc: boolean
}

/** An attachment as the page's events carry them; several spellings are read. */
export interface PageAttachment {
  filename?: string
  name?: string
  mime_type?: string
  contentType?: string
  type?: string
  url?: string
  inline_base64?: string
  inlineBase64?: string
  size?: number
}

/** What the calendar gives to create an event, or to change one. */
export interface NativeEventInput {
  uid?: string
  title?: string
  start: string
  end?: string
  allDay?: boolean
  rrule?: string | RecurrenceRule | null
  location?: string
  description?: string
  attendees?: { email: string; name?: string | null }[]
  organizer?: { name?: string | null; contact?: string; email?: string } | null
  status?: string | null
  /** The event's files; without a list an update keeps the files the event had. */
  attachments?: PageAttachment[]
}

/** The page's object of one listed record of the calendar at `calendarPath`. */
export function nativeEvent(
  record: CalendarEventRecord,
  calendarPath: string,
  color: string | null,
): NativeEvent {
  const zone = record.tzid || null
  const recurrenceId = record.recurrence_id || null
  const firstStart = record.recurrence ? seriesStart(record.ical_raw) : null
  return {
    id: recurrenceId ? `${record.uid}|${recurrenceId}` : record.uid,
    uid: record.uid,
    calendarPath,
    title: record.summary,
    start: shownTime(record.start, zone),
    end: shownTime(record.end || record.start, zone),
    allDay: record.all_day,
    rrule: record.recurrence || null,
    recurrenceId,
    etag: record.etag || null,
    zone,
    location: record.location,
    description: record.description,
    attendees: record.attendees.map((a) => ({ email: a.email, name: a.name ?? '' })),
    organizer: record.organizer
      ? { name: record.organizer.name ?? '', contact: record.organizer.email }
      : null,
    status: record.status || null,
    color: color || DEFAULT_EVENT_COLOR,
    caldavAttachments: record.attachments?.length ? record.attachments : null,
    series: firstStart ? { start: firstStart } : null,
    utc: isUtcTime(record.start),
  }
}

function attachmentRecord(a: PageAttachment): EventAttachmentRecord {
  const out: EventAttachmentRecord = {
    filename: a.filename ?? a.name ?? '',
    mime_type: a.mime_type ?? a.contentType ?? a.type ?? '',
  }
  if (a.url !== undefined) out.url = a.url
  const inline = a.inline_base64 ?? a.inlineBase64
  if (inline !== undefined) out.inline_base64 = inline
  if (a.size !== undefined) out.size = a.size
  return out
}

/** The record of a new event of the calendar `calendarId`: times local, without "Z". */
export function newEventRecord(input: NativeEventInput, calendarId: string): CalendarEventRecord {
  const record: CalendarEventRecord = {
    uid: input.uid ?? '',
    calendar_id: calendarId,
    summary: input.title ?? '',
    description: input.description ?? '',
    location: input.location ?? '',
    start: input.start,
    end: input.end || input.start,
    all_day: input.allDay ?? false,
    recurrence: nativeRule(input.rrule),
    attendees: (input.attendees ?? []).map((a) => ({ name: a.name ?? '', email: a.email })),
    organizer: input.organizer
      ? {
          name: input.organizer.name ?? '',
          email: input.organizer.contact || input.organizer.email || '',
        }
      : null,
    status: input.status ?? '',
    ical_raw: '',
  }
  if (input.attachments) record.attachments = input.attachments.map(attachmentRecord)
  return record
}

/**
 * The record that changes the stored event `read` (as listed) to `input`: always the whole event,
 * with the version it was read from. From an occurrence of a series the series keeps its own first
 * start, moved by as much as the occurrence was moved; the times keep the stored form (UTC, the
 * event's zone, or floating). Files: the input's list, else the ones the event had.
 */
export function changedEventRecord(
  read: NativeEvent,
  input: NativeEventInput,
  calendarId: string,
): CalendarEventRecord {
  const record = newEventRecord({ ...input, uid: read.uid }, calendarId)
  const form = { utc: read.utc, zone: read.zone }
  record.start = storedTime(record.start, form)
  record.end = storedTime(record.end, form)
  const moved = wallDifference(read.start, input.start)
  const length = wallDifference(input.start, input.end || input.start)
  if (read.series && read.recurrenceId && moved !== null && length !== null) {
    if (read.allDay === (input.allDay ?? read.allDay)) {
      record.start = shiftedTime(read.series.start, moved)
      record.end = shiftedTime(record.start, length)
    }
  }
  record.recurrence_id = ''
  if (read.etag) record.etag = read.etag
  if (read.zone) record.tzid = read.zone
  if (!input.attachments && read.caldavAttachments) record.attachments = read.caldavAttachments
  return record
}
