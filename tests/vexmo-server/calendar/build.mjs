// Events described as plain objects, written as the page publishes them (xCal), for the seeds and
// the control: {uid, summary, location, description, start, end (compact texts; eight digits for
// all-day), rrule, organizer {email, name}, attendees [{email, name, role, partstat, rsvp}],
// alarm {trigger, description}, sequence, busystatus, status}.
import { compactDate } from '../mail/store.mjs'
import { esc, parse } from '../src/xml.mjs'

const XCAL = 'urn:ietf:params:xml:ns:xcal'

/** Local compact date-time `days` from today at hour:minute. */
export function at(days, hour, minute = 0, now = Date.now()) {
  const d = new Date(now)
  return compactDate(
    new Date(d.getFullYear(), d.getMonth(), d.getDate() + days, hour, minute).getTime(),
  )
}

/** The local date `days` from today, eight digits. */
export const day = (days, now = Date.now()) => at(days, 12, 0, now).slice(0, 8)

const prop = (name, value, attrs = '') =>
  value === undefined || value === null || value === ''
    ? ''
    : `<${name} xmlns=""${attrs}>${esc(value)}</${name}>`

/** The iCalendar XML text of an event. */
export function eventXml(e) {
  const allDay = /^\d{8}$/.test(e.start)
  const date = allDay ? ' value="DATE"' : ''
  const person = (tag, p) => {
    const extra =
      tag === 'attendee'
        ? ` ROLE="${p.role ?? 'REQ-PARTICIPANT'}" RSVP="${p.rsvp === false ? 'FALSE' : 'TRUE'}"` +
          ` PARTSTAT="${p.partstat ?? 'NEEDS-ACTION'}"`
        : ''
    return `<${tag} xmlns="" CN="${esc(p.name ?? p.email)}"${extra}>MAILTO:${esc(p.email)}</${tag}>`
  }
  return (
    `<iCalendar xmlns="${XCAL}"><vCalendar method="PUBLISH" version="2.0"><vevent>` +
    (e.organizer ? person('organizer', e.organizer) : '') +
    prop('summary', e.summary) +
    prop('location', e.location) +
    prop('description', e.description) +
    prop('busystatus', e.busystatus ?? 'BUSY') +
    prop('status', e.status) +
    prop('sequence', String(e.sequence ?? 0)) +
    prop('dtstart', e.start, date) +
    prop('dtend', e.end ?? e.start, date) +
    prop('rrule', e.rrule) +
    (e.alarm
      ? '<valarm xmlns="">' +
        prop('action', 'DISPLAY') +
        prop('trigger', e.alarm.trigger) +
        prop('description', e.alarm.description ?? 'REMINDER') +
        '</valarm>'
      : '') +
    (e.attendees ?? []).map((a) => person('attendee', a)).join('') +
    prop('uid', e.uid) +
    '</vevent></vCalendar></iCalendar>'
  )
}

/** The iCalendar element of an event. */
export const eventCalendar = (e) => parse(eventXml(e)).documentElement
