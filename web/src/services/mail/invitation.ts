// The table shown for a calendar or task request carried by a message without a body.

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
  label: string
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
  return d.allDay
    ? d.date.toLocaleDateString(undefined, { dateStyle: 'full' })
    : d.date.toLocaleString(undefined, { dateStyle: 'full', timeStyle: 'short' })
}

/** "High" at 3 or less, "Low" at 7 or more (the text keys); none for 0 (undefined) and the
 * normal middle. */
export function priorityKey(priority: number): string | null {
  if (priority >= 1 && priority <= 3) return 'viewer.priorityHigh'
  if (priority >= 7) return 'viewer.priorityLow'
  return null
}

const person = (p: { name: string; email: string }) =>
  p.name && p.email ? `${p.name} <${p.email}>` : p.name || p.email

/** The filled rows of the table, in the order shown; `text` looks up the priority words. */
export function invitationRows(r: InvitationRequest, text: (key: string) => string) {
  const rows: InvitationRow[] = []
  const add = (label: string, value: string | null | undefined) => {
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
  add('viewer.icalStatus', r.status)
  const attendees = r.attendees.map((a) => ({ who: person(a), answer: a.partstat }))
  return { rows, attendees, description: r.description ?? '' }
}
