// The event editor's form: filled from an event or a new day, and turned back into an event.
import { formatVEXMODate, parseVEXMODate } from '@/services/calendar/dates'
import {
  markerLines,
  readDescription,
  withMarkerLines,
} from '@/services/calendar/descriptionMarkers'
import type { Attendee, CalendarEvent, Recurrence } from '@/services/calendar/types'

export type Frequency = 'NONE' | 'DAILY' | 'WEEKLY' | 'MONTHLY' | 'YEARLY' | 'BIRTHDAY'
export type RecurrenceEnd = 'never' | 'count' | 'until'
export const WEEKDAYS = ['MO', 'TU', 'WE', 'TH', 'FR', 'SA', 'SU'] as const
export const DURATIONS = [15, 30, 60, 90, 120] as const

export interface EventForm {
  title: string
  location: string
  description: string
  startDate: string
  startTime: string
  endDate: string
  endTime: string
  allDay: boolean
  duration: number
  calendar: string
  attendees: Attendee[]
  frequency: Frequency
  interval: number
  byDay: string[]
  end: RecurrenceEnd
  count: number
  until: string
  birthdayName: string
  /** Marker and link lines of the stored description, written back unchanged. */
  markers: string[]
}

const two = (n: number) => String(n).padStart(2, '0')
export const dateField = (d: Date) =>
  `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`
export const timeField = (d: Date) => `${two(d.getHours())}:${two(d.getMinutes())}`
export const fieldsDate = (date: string, time: string) => new Date(`${date}T${time || '00:00'}:00`)

/** The preset matching a length in minutes, else 0 (custom). */
export const presetOf = (minutes: number): number =>
  (DURATIONS as readonly number[]).includes(minutes) ? minutes : 0

export function blankForm(start: Date, minutes: number, calendar: string): EventForm {
  const end = new Date(start.getTime() + minutes * 60_000)
  return {
    title: '',
    location: '',
    description: '',
    startDate: dateField(start),
    startTime: timeField(start),
    endDate: dateField(end),
    endTime: timeField(end),
    allDay: false,
    duration: presetOf(minutes),
    calendar,
    attendees: [],
    frequency: 'NONE',
    interval: 1,
    byDay: [],
    end: 'never',
    count: 10,
    until: '',
    birthdayName: '',
    markers: [],
  }
}

const untilField = (until: string) =>
  until.length >= 8 ? `${until.slice(0, 4)}-${until.slice(4, 6)}-${until.slice(6, 8)}` : ''

/**
 * The form of a stored event. A series edited whole keeps its own start (from the full read),
 * not the start of the occurrence it was opened from.
 */
export function formOfEvent(
  event: CalendarEvent,
  full: CalendarEvent | null,
  instance: boolean,
  fallbackCalendar: string,
  user: string,
): EventForm {
  const source = { ...event, ...(full ?? {}) }
  const series = !instance && full?.recurrence ? full : event
  const start = parseVEXMODate(series.dtStart)
  const end = parseVEXMODate(series.dtEnd || series.dtStart)
  const rule: Recurrence | undefined = instance ? undefined : source.recurrence
  const form = blankForm(start, 60, event.mailbox || fallbackCalendar)
  return {
    ...form,
    title: source.summary ?? '',
    location: source.location ?? '',
    description: readDescription(source.description, user, source.organizer?.contact ?? '').text,
    markers: markerLines(source.description),
    endDate: dateField(end),
    endTime: timeField(end),
    allDay: Boolean(event.allDay),
    duration: presetOf(Math.round((end.getTime() - start.getTime()) / 60_000)),
    attendees: [...(source.attendees ?? [])],
    frequency: (rule?.frequency as Frequency | undefined) ?? 'NONE',
    interval: rule?.interval ?? 1,
    byDay: [...(rule?.byDay ?? [])],
    end: rule?.count ? 'count' : rule?.until ? 'until' : 'never',
    count: rule?.count ?? 10,
    until: untilField(rule?.until ?? ''),
  }
}

function recurrenceOf(form: EventForm, start: Date): Recurrence | undefined {
  if (form.frequency === 'NONE') return undefined
  if (form.frequency === 'BIRTHDAY') return { frequency: 'YEARLY' }
  const rule: Recurrence = { frequency: form.frequency }
  if (form.interval > 1) rule.interval = form.interval
  if (form.frequency === 'WEEKLY' && form.byDay.length > 0) rule.byDay = [...form.byDay]
  if (form.end === 'count') rule.count = form.count
  if (form.end === 'until' && form.until) rule.until = `${form.until.replace(/-/g, '')}T235959`
  if (form.frequency === 'MONTHLY') rule.byMonthDay = [start.getDate()]
  if (form.frequency === 'YEARLY') rule.byMonth = [start.getMonth() + 1]
  return rule
}

/** The event fields the form describes (title, times, people, rule); the caller adds identity. */
export function eventOfForm(form: EventForm, birthdaySuffix: string): CalendarEvent {
  const birthday = form.frequency === 'BIRTHDAY'
  const allDay = form.allDay || birthday
  const start = fieldsDate(form.startDate, allDay ? '00:00' : form.startTime)
  const end = fieldsDate(birthday ? form.startDate : form.endDate, allDay ? '23:59' : form.endTime)
  const title =
    birthday && form.birthdayName.trim()
      ? `${form.birthdayName.trim()}${birthdaySuffix}`
      : form.title.trim()
  const description = withMarkerLines(form.description, form.markers)
  const event: CalendarEvent = {
    uid: '',
    summary: title,
    dtStart: formatVEXMODate(start),
    dtEnd: formatVEXMODate(end),
    allDay,
    recurrence: recurrenceOf(form, start),
  }
  if (form.location.trim() && !birthday) event.location = form.location.trim()
  if (description) event.description = description
  if (form.attendees.length > 0) event.attendees = form.attendees.map((a) => ({ ...a }))
  return event
}

/** An attendee as the editor adds one. */
export const newAttendee = (address: string): Attendee => ({
  email: address.trim(),
  role: 'REQ-PARTICIPANT',
  partstat: 'NEEDS-ACTION',
  rsvp: true,
})

/** The start a new event gets from the day it was asked for: its own time, when one was chosen
 * (not midnight, not "now"), else none (the free slot decides). */
export function chosenStart(initial: Date | undefined, now: Date): Date | null {
  if (!initial) return null
  if (Math.abs(initial.getTime() - now.getTime()) < 60_000) return null
  if (initial.getHours() === 0 && initial.getMinutes() === 0 && initial.getSeconds() === 0)
    return null
  return initial
}
