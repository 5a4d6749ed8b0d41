// The native CalDAV records as the commands answer and read them (snake_case fields).

/** A calendar of an account: `id` is its absolute collection URL. */
export interface CalendarInfo {
  id: string
  name: string
  color: string | null
  writable: boolean
}

export interface EventAddress {
  name: string | null
  email: string
}

/** A file of an event: by reference (`url`) or inline; absent values are left out when sent. */
export interface EventAttachmentRecord {
  filename: string
  mime_type: string
  url?: string
  inline_base64?: string
  size?: number
}

/**
 * One event, or one occurrence of a series, as the native side lists it and reads it back. `start`
 * and `end` are eight digits, or eight digits, "T" and six digits with an optional "Z"; a local time
 * is in the zone `tzid` when one is named. `etag`, `recurrence_id` and `tzid` are left out of a
 * record sent when they are not known (the native side refuses null for them).
 */
export interface CalendarEventRecord {
  uid: string
  calendar_id: string
  summary: string
  description: string
  location: string
  start: string
  end: string
  all_day: boolean
  recurrence: string | null
  attendees: EventAddress[]
  organizer: EventAddress | null
  status: string
  attachments?: EventAttachmentRecord[]
  ical_raw: string
  /** The version this copy was read from: a change is made to that version only. */
  etag?: string | null
  /** An occurrence's original start in the series' form and zone; "" names the whole event. */
  recurrence_id?: string | null
  tzid?: string | null
}
