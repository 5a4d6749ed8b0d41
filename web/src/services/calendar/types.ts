// The page's model of calendars and events.

export interface Recurrence {
  frequency?: string
  count?: number
  until?: string
  interval?: number
  byDay?: string[]
  byMonthDay?: number[]
  byMonth?: number[]
  bySetPos?: number[]
  wkst?: string
}

export interface Attendee {
  email: string
  name?: string
  role?: string
  partstat?: string
  rsvp?: boolean
}

export interface Organizer {
  name?: string
  contact: string
}

export interface Alarm {
  action?: string
  trigger: string
  description?: string
}

export interface EventAttachment {
  name: string
  size: number
  type: string
  subType: string
  partId: string
}

export interface StoragePath {
  path: string
  name?: string
  size?: number
  type?: string
  subType?: string
}

export interface AttachmentRef {
  mailbox: string
  uid: string
  partId: string
  name?: string
}

/** One event: dates in the compact form (eight digits, "T", six digits, optionally "Z"; eight
 * digits alone for all-day values). */
export interface CalendarEvent {
  uid: string
  itemUID?: string
  sequence?: number
  summary?: string
  description?: string
  location?: string
  dtStart?: string
  dtEnd?: string
  allDay?: boolean
  busyStatus?: string
  status?: string
  accessClass?: string
  priority?: number
  userIsOrganizer?: boolean
  recurrence?: Recurrence
  recurrenceId?: string
  organizer?: Organizer
  attendees?: Attendee[]
  alarms?: Alarm[]
  attachments?: EventAttachment[]
  iCalendarXml?: string
  calendar?: string
  mailbox?: string
  color?: string
  attachmentUploadIds?: string[]
  attachmentStoragePaths?: StoragePath[]
  existingAttachmentRefs?: AttachmentRef[]
}

/** A calendar of the sidebar; the shared group and its owner nodes carry `children`. */
export interface CalendarEntry {
  path: string
  name: string
  messages: number
  unseen: number
  owner?: string
  isSharedRoot?: boolean
  isOwnerNode?: boolean
  children?: CalendarEntry[]
}

export type ViewType = 'month' | 'week' | 'day' | 'agenda'

export const DEFAULT_CALENDAR = 'Calendar'
export const SHARED_ROOT = '$shared$'
export const CALENDAR_CLASS = 'IPF.Appointment'

/** A new event the editor opens pre-filled (from a resolved poll, or a meeting made from a mail).
 * Without a start the editor picks its free slot. */
export interface EventDraft {
  title: string
  description: string
  location: string
  /** Compact local date-time: eight date digits, "T", six time digits. */
  start?: string
  end?: string
  attendees: Required<Attendee>[]
}
