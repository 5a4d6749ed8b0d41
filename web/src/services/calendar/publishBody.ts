// The iCalendar body the server receives when an event is published.
import { escapeXml } from '@/protocol/xml'
import { buildRruleString } from './rrule'
import type { CalendarEvent, StoragePath } from './types'

const prop = (name: string, text: string, attrs = '') =>
  `<${name} xmlns=""${attrs}>${text}</${name}>`
const esc = (text: string | undefined) => escapeXml(text ?? '')

function dates(event: CalendarEvent): string {
  const start = event.dtStart ?? ''
  const end = event.dtEnd ?? start
  if (event.allDay) {
    const date = ' value="DATE"'
    return prop('dtstart', start.slice(0, 8), date) + prop('dtend', end.slice(0, 8), date)
  }
  return prop('dtstart', esc(start)) + prop('dtend', esc(end))
}

function attendees(event: CalendarEvent): string {
  return (event.attendees ?? [])
    .map((a) => {
      const attrs =
        ` CN="${esc(a.name || a.email)}" ROLE="${esc(a.role || 'REQ-PARTICIPANT')}"` +
        ` RSVP="${a.rsvp === false ? 'FALSE' : 'TRUE'}" PARTSTAT="${esc(a.partstat || 'NEEDS-ACTION')}"`
      return prop('attendee', `MAILTO:${esc(a.email)}`, attrs)
    })
    .join('')
}

/** The `iCalendar` element of one event. */
export function buildEventXml(event: CalendarEvent): string {
  const parts: string[] = []
  if (event.organizer) {
    const cn = event.organizer.name ? ` CN="${esc(event.organizer.name)}"` : ''
    parts.push(prop('organizer', esc(event.organizer.contact), cn))
  }
  parts.push(prop('summary', esc(event.summary)))
  if (event.location) parts.push(prop('location', esc(event.location)))
  if (event.description) parts.push(prop('description', esc(event.description)))
  parts.push(prop('busystatus', esc(event.busyStatus || 'BUSY')))
  if (event.accessClass) parts.push(prop('class', esc(event.accessClass)))
  parts.push(prop('sequence', String((event.sequence ?? -1) + 1)))
  if (event.priority !== undefined) parts.push(prop('priority', String(event.priority)))
  parts.push(dates(event))
  const rule = buildRruleString(event.recurrence)
  if (rule) parts.push(prop('rrule', esc(rule)))
  if (event.recurrenceId) {
    parts.push(
      event.allDay
        ? prop('recurrenceId', event.recurrenceId.slice(0, 8), ' value="DATE"')
        : prop('recurrenceId', esc(event.recurrenceId)),
    )
  }
  for (const alarm of event.alarms ?? []) {
    parts.push(
      `<valarm xmlns="">${prop('action', esc(alarm.action || 'DISPLAY'))}` +
        `${prop('trigger', esc(alarm.trigger))}${prop('description', esc(alarm.description || 'REMINDER'))}</valarm>`,
    )
  }
  parts.push(attendees(event))
  parts.push(prop('uid', esc(event.uid)))
  return (
    '<iCalendar xmlns="urn:ietf:params:xml:ns:xcal"><vCalendar method="PUBLISH"><vevent>' +
    parts.join('') +
    '</vevent></vCalendar></iCalendar>'
  )
}

function storageFile(file: StoragePath): string {
  const path = file.path.startsWith('~') ? file.path : file.path.replace(/^\/+/, '')
  const name = file.name ? ` disposition-filename="${esc(file.name)}"` : ''
  return (
    `<MIME fileName="${esc(path)}" type="${esc(file.type || 'application')}"` +
    ` subType="${esc(file.subType || 'octet-stream')}"${name}/>`
  )
}

/** The files part of the body: one `MIME` per upload and storage file, else `<noMIME/>`. */
export function buildFilesXml(uploadIds: readonly string[], paths: readonly StoragePath[]): string {
  if (uploadIds.length === 0 && paths.length === 0) return '<noMIME/>'
  return (
    uploadIds.map((id) => `<MIME UploadID="${esc(id)}"/>`).join('') +
    paths.map(storageFile).join('')
  )
}
