// The page's records of task lists, tasks and the task invitations found in the inbox.

export type TaskStatus = 'NEEDS-ACTION' | 'IN-PROCESS' | 'COMPLETED' | 'CANCELLED'
export type TaskFilter = 'all' | 'active' | 'completed' | 'high-priority'
export type AttendeeRole = 'REQ-PARTICIPANT' | 'OPT-PARTICIPANT' | 'CHAIR'

export interface TaskPerson {
  contact?: string
  email?: string
  name?: string
}

export interface TaskAttendee {
  email: string
  name: string
  role: string
  partstat: string
  rsvp: boolean
}

/** A task as the engine reads it from the server's elements. */
export interface Task {
  itemUID: string
  uid: string
  mailbox: string
  summary: string
  description: string
  categories: string[]
  sequence: number
  priority: number
  percentComplete: number
  status: string
  dtStart: string
  due: string
  organizer: TaskPerson | null
  attendees: TaskAttendee[]
  userIsOrganizer: boolean
  hasAttendees: boolean
  detailsLoaded: boolean
}

/** A task list (or a notebook): a mailbox of its class. */
export interface ClassFolder {
  path: string
  name: string
  messages: number
  depth: number
}

export type NoticeMethod = 'REQUEST' | 'PUBLISH' | 'REPLY'

/** A task invitation, update or answer found in the inbox. */
export interface TaskNotice {
  emailUid: string
  allEmailUids: string[]
  iCalUid: string
  iCalendarXml: string
  summary: string
  method: NoticeMethod
  organizer: { name: string; email: string } | null
  attendees: { name: string; email: string; partstat: string }[]
  due: string
  dtStart: string
  priority: number
  percentComplete: number
  status: string
  timestamp: number
}
