// The table shown for a calendar or task request carried by a message without a body.
import { formatDate } from '@/texts/dateFormats'
import type { TextKey } from '@/texts/i18n'

export interface InvitationAttendee {
  name: string
  email: string
  partstat: string
}

/** The request as the engine reads it from the message's calendar part. */
export interface InvitationRequest {
  type: string
  method: string
  summary: string
  organizer: { name: string; email: string } | null
  dtStart: string
  dtEnd: string
  due: string
  location: string
  percentComplete: number | null
  priority: number
  status: string
  attendees: InvitationAttendee[]
  description?: string
}

export interface InvitationRow {
  /** The text key of the row's label. */
  label: TextKey
  value: string
}

export function isInvitationRequest(value: unknown): value is InvitationRequest {
  const v = value as Partial<InvitationRequest> | null
  return !!v && typeof v === 'object' && typeof v.summary === 'string' && Array.isArray(v.attendees)
}

/** A compact date-time ("20261218T100000Z", "20261218T100000", "20261218") as a date. */
export function compactDate(text: string): { date: Date; allDay: boolean } | null {
  const m = /^(\d{4})(\d{2})(\d{2})(?:T(\d{2})(\d{2})(\d{2})(Z)?)?$/.exec(text.trim())
  if (!m) return null
  const [y, mo, d, h, mi, s] = m.slice(1, 7).map((x) => Number(x ?? 0)) as number[]
  if (m[4] === undefined) return { date: new Date(y!, mo! - 1, d!), allDay: true }
  const date = m[7]
    ? new Date(Date.UTC(y!, mo! - 1, d!, h!, mi!, s!))
    : new Date(y!, mo! - 1, d!, h!, mi!, s!)
  return { date, allDay: false }
}

function dateText(text: string): string {
  const d = compactDate(text)
  if (!d) return text
  return formatDate(d.date, d.allDay ? 'dateLong' : 'dateTimeLong')
}

/** "High" at 3 or less, "Low" at 7 or more (the text keys); none for 0 (undefined) and the
 * normal middle. */
export function priorityKey(priority: number): TextKey | null {
  if (priority >= 1 && priority <= 3) return 'viewer.priorityHigh'
  if (priority >= 7) return 'viewer.priorityLow'
  return null
}

// The iCalendar words shown in the page's language. An event's CONFIRMED is its normal state and,
// like a normal priority, is not shown; words without a text of their own read as plain words.
const EVENT_STATUS: Record<string, TextKey | null> = {
  CONFIRMED: null,
  TENTATIVE: 'tasks.tentative',
}
const TASK_STATUS: Record<string, TextKey | null> = {
  'NEEDS-ACTION': 'tasks.statusNotStarted',
  'IN-PROCESS': 'tasks.statusInProgress',
  COMPLETED: 'tasks.statusCompleted',
}
const ANSWERS: Record<string, TextKey> = {
  ACCEPTED: 'tasks.accepted',
  DECLINED: 'tasks.declined',
  TENTATIVE: 'tasks.tentative',
  'NEEDS-ACTION': 'tasks.needsAction',
}

/** "IN-PROCESS" as "In process": a word of the standard that the texts have no key for. */
function plainWord(word: string): string {
  const lower = word.trim().toLowerCase().replace(/[-_]+/g, ' ')
  return lower.charAt(0).toUpperCase() + lower.slice(1)
}

function wordOf(
  table: Record<string, TextKey | null>,
  word: string,
  text: (key: TextKey) => string,
): string {
  const upper = word.trim().toUpperCase()
  if (!upper) return ''
  const key = table[upper]
  if (key === null) return ''
  return key ? text(key) : plainWord(word)
}

/** The status of an event or a task request in words; '' when there is none to show. */
export function statusText(type: string, status: string, text: (key: TextKey) => string): string {
  return wordOf(type.toLowerCase() === 'vtodo' ? TASK_STATUS : EVENT_STATUS, status, text)
}

/** An attendee's answer in words. */
export function answerText(partstat: string, text: (key: TextKey) => string): string {
  return wordOf(ANSWERS, partstat, text)
}

const person = (p: { name: string; email: string }) =>
  p.name && p.email ? `${p.name} <${p.email}>` : p.name || p.email

/** The filled rows of the table, in the order shown; `text` looks up the priority, status and
 * answer words. */
export function invitationRows(r: InvitationRequest, text: (key: TextKey) => string) {
  const rows: InvitationRow[] = []
  const add = (label: TextKey, value: string | null | undefined) => {
    if (value) rows.push({ label, value })
  }
  add('viewer.icalSummary', r.summary)
  add('viewer.icalOrganizer', r.organizer ? person(r.organizer) : '')
  add('viewer.icalStarts', r.dtStart && dateText(r.dtStart))
  add('viewer.icalEnds', r.dtEnd && dateText(r.dtEnd))
  add('viewer.icalDue', r.due && dateText(r.due))
  add('viewer.icalLocation', r.location)
  add('viewer.icalComplete', r.percentComplete === null ? '' : `${r.percentComplete}%`)
  const prio = priorityKey(r.priority)
  add('viewer.icalPriority', prio && text(prio))
  add('viewer.icalStatus', statusText(r.type, r.status, text))
  const attendees = r.attendees.map((a) => ({
    who: person(a),
    answer: answerText(a.partstat, text),
  }))
  return { rows, attendees, description: r.description ?? '' }
}

/** A calendar invitation the user can answer: its event's UID and iCalendar, the message's parts
 * that go with it, and its description. */
export interface EventInvitation {
  uid: string
  iCalendarXml: string
  attachmentParts: { partId: string }[]
  description: string
}

/** The description of the first event or task of an iCalendar XML text; '' when it has none. */
export function descriptionOf(iCalendarXml: string): string {
  if (!iCalendarXml) return ''
  const doc = new DOMParser().parseFromString(iCalendarXml, 'application/xml')
  for (const item of doc.querySelectorAll('vevent, vtodo')) {
    const node = [...item.children].find((c) => c.localName.toLowerCase() === 'description')
    if (node) return (node.textContent ?? '').trim()
  }
  return ''
}

const isServerFolder = (folder: string) =>
  !folder.startsWith('__imap__/') && !folder.startsWith('__local__/')

/** The event invitation (a REQUEST) a message of `folder` carries and the server can answer. */
export function eventInvitationOf(request: unknown, folder: string): EventInvitation | null {
  const r = request as {
    type?: unknown
    method?: unknown
    uid?: unknown
    iCalendarXml?: unknown
    attachmentParts?: unknown
  } | null
  if (!r || typeof r !== 'object' || r.type !== 'vevent' || r.method !== 'REQUEST') return null
  if (typeof r.uid !== 'string' || !r.uid) return null
  if (typeof r.iCalendarXml !== 'string' || !r.iCalendarXml) return null
  if (!isServerFolder(folder)) return null
  const parts = Array.isArray(r.attachmentParts) ? r.attachmentParts : []
  return {
    uid: r.uid,
    iCalendarXml: r.iCalendarXml,
    attachmentParts: parts
      .map((p) => (p as { partId?: unknown } | null)?.partId)
      .filter((id): id is string => typeof id === 'string' && id !== '')
      .map((partId) => ({ partId })),
    description: descriptionOf(r.iCalendarXml),
  }
}
