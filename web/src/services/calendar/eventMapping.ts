// Server answers to event models: the rows of `findEvents` and the full item of `calendarRead`.
import { escapeXml, type ElementObject } from '@/protocol/xml'
import { addSeconds } from './dates'
import { parseRruleString } from './rrule'
import type { Alarm, Attendee, CalendarEvent, EventAttachment } from './types'

const attr = (e: ElementObject, name: string): string | undefined => {
  const value = e[name]
  return typeof value === 'string' ? value : undefined
}
const children = (e: ElementObject) => e._children ?? []
const child = (e: ElementObject, name: string) => children(e).find((c) => c._tagName === name)
const childText = (e: ElementObject, name: string) => child(e, name)?._text
const int = (text: string | undefined) => {
  const n = Number.parseInt(text ?? '', 10)
  return Number.isFinite(n) ? n : undefined
}

function eventRows(answer: readonly ElementObject[]): ElementObject[] {
  return answer.flatMap((e) =>
    e._tagName === 'event'
      ? [e]
      : e._tagName === 'events'
        ? children(e).filter((c) => c._tagName === 'event')
        : [],
  )
}

function timesOf(e: ElementObject): Pick<CalendarEvent, 'dtStart' | 'dtEnd' | 'allDay'> {
  const dateFrom = attr(e, 'dateFrom')
  if (dateFrom) return { dtStart: dateFrom, dtEnd: attr(e, 'dateTill') || dateFrom, allDay: true }
  const start = attr(e, 'timeFrom') ?? ''
  const till = attr(e, 'timeTill')
  const duration = int(attr(e, 'duration'))
  const end = till || (duration !== undefined && start ? addSeconds(start, duration) : start)
  return { dtStart: start, dtEnd: end, allDay: false }
}

/** The events of a `findEvents` answer. The server's `itemUID` is the iCalendar UID and its
 * `UID` the item number; the model holds them the other way round. */
export function mapFoundEvents(answer: readonly ElementObject[], session: string): CalendarEvent[] {
  return eventRows(answer).map((e) => {
    const text = (name: string) => childText(e, name) ?? attr(e, name)
    const event: CalendarEvent = {
      uid: attr(e, 'itemUID') ?? '',
      itemUID: attr(e, 'UID'),
      summary: text('summary') || attr(e, 'title') || '(No title)',
      location: text('location'),
      description: text('description'),
      ...timesOf(e),
      sequence: int(attr(e, 'sequence')) ?? 0,
      priority: int(attr(e, 'priority')),
      busyStatus: attr(e, 'busyStatus')?.toUpperCase(),
      userIsOrganizer: attr(e, 'organizer') === 'yes',
      recurrenceId: attr(e, 'recurrenceId'),
      status: attr(e, 'status'),
      calendar: session,
    }
    if (attr(e, 'recurrence') === 'yes') event.recurrence = { frequency: 'DAILY' }
    return event
  })
}

/** The first element of that name, the element itself first, then its children depth-first. */
export function findFirst(e: ElementObject, name: string): ElementObject | null {
  if (e._tagName === name) return e
  for (const c of children(e)) {
    const found = findFirst(c, name)
    if (found) return found
  }
  return null
}

const withoutMailto = (text: string | undefined) => (text ?? '').replace(/^mailto:/i, '')

function attendeeOf(e: ElementObject): Attendee {
  return {
    email: withoutMailto(e._text),
    name: attr(e, 'CN'),
    role: attr(e, 'ROLE'),
    partstat: attr(e, 'PARTSTAT'),
    rsvp: attr(e, 'RSVP') === 'TRUE',
  }
}

function alarmOf(vevent: ElementObject): Alarm[] {
  const valarm = child(vevent, 'valarm')
  if (!valarm) return []
  const trigger = childText(valarm, 'trigger') ?? attr(valarm, 'trigger') ?? ''
  if (!trigger) return []
  return [
    {
      action: childText(valarm, 'action') || 'DISPLAY',
      trigger,
      description: childText(valarm, 'description') || 'REMINDER',
    },
  ]
}

/** The event a `vevent` element holds. */
function mapVevent(vevent: ElementObject, session: string): CalendarEvent {
  const value = (...names: string[]) => {
    for (const name of names) {
      const found = attr(vevent, name) ?? childText(vevent, name)
      if (found !== undefined) return found
    }
    return undefined
  }
  const start = child(vevent, 'dtstart') ?? child(vevent, 'dtStart')
  const organizer = child(vevent, 'organizer')
  const rule = value('rrule')
  const event: CalendarEvent = {
    uid: value('uid') ?? '',
    summary: value('summary'),
    description: value('description'),
    location: value('location'),
    dtStart: value('dtstart', 'dtStart'),
    dtEnd: value('dtend', 'dtEnd'),
    allDay: start ? attr(start, 'value') === 'DATE' : false,
    busyStatus: value('busystatus')?.toUpperCase(),
    accessClass: value('class'),
    priority: int(value('priority')),
    sequence: int(value('sequence')) ?? 0,
    attendees: children(vevent)
      .filter((c) => c._tagName === 'attendee')
      .map(attendeeOf),
    alarms: alarmOf(vevent),
    recurrenceId: value('recurrenceId'),
    calendar: session,
  }
  if (organizer)
    event.organizer = { name: attr(organizer, 'CN'), contact: withoutMailto(organizer._text) }
  if (rule) event.recurrence = parseRruleString(rule)
  return event
}

function mimeLeaves(e: ElementObject): ElementObject[] {
  if (e._tagName !== 'MIME') return children(e).flatMap(mimeLeaves)
  const inner = children(e).filter((c) => c._tagName === 'MIME')
  return inner.length > 0 ? inner.flatMap(mimeLeaves) : [e]
}

function nameOf(part: ElementObject): string | undefined {
  for (const [key, value] of Object.entries(part)) {
    const lower = key.toLowerCase()
    if ((lower === 'disposition-filename' || lower === 'type-name') && typeof value === 'string') {
      return value
    }
  }
  return attr(part, 'filename') ?? attr(part, 'name')
}

/** The files of an item: its MIME parts other than multiparts, the calendar and the page's own. */
function mapAttachments(answer: ElementObject): EventAttachment[] {
  const found: EventAttachment[] = []
  for (const part of mimeLeaves(answer)) {
    const type = (attr(part, 'type') ?? '').toLowerCase()
    const subType = (attr(part, 'subtype') ?? attr(part, 'subType') ?? '').toLowerCase()
    if (type === 'multipart' || (type === 'text' && subType === 'calendar')) continue
    if (subType === 'zelvo+xml') continue
    const name = nameOf(part)
    if (!name && type === 'text') continue
    found.push({
      name: name || `attachment.${subType || 'bin'}`,
      size: int(attr(part, 'estimatedSize')) ?? 0,
      type,
      subType,
      partId: attr(part, 'partID') ?? '',
    })
  }
  return found
}

/** An element written back as XML: attributes not starting with "_", escaped. */
export function elementXml(e: ElementObject): string {
  const attrs = Object.entries(e)
    .filter(([k, v]) => !k.startsWith('_') && typeof v === 'string')
    .map(([k, v]) => ` ${k}="${escapeXml(v as string)}"`)
    .join('')
  const inner = e._children?.length
    ? e._children.map(elementXml).join('')
    : e._text
      ? escapeXml(e._text)
      : ''
  return inner ? `<${e._tagName}${attrs}>${inner}</${e._tagName}>` : `<${e._tagName}${attrs}/>`
}

/** The full event of a `calendarRead` answer, or null when no answer element holds one. */
export function mapReadEvent(
  answer: readonly ElementObject[],
  session: string,
): CalendarEvent | null {
  for (const element of answer) {
    const vevent = findFirst(element, 'vevent')
    if (!vevent) continue
    const event = mapVevent(vevent, session)
    event.attachments = mapAttachments(element)
    const ical = findFirst(element, 'iCalendar')
    if (ical) event.iCalendarXml = elementXml(ical)
    return event
  }
  return null
}
