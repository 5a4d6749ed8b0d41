import { shallowRef, watch } from 'vue'
import { prefText } from '@/services/prefs/serverPrefs'
import {
  eventLocation,
  eventStart,
  eventTitle,
  joinUrlOf,
  startsWhen,
  type ReminderEvent,
} from './calendarEvent'
import { ownUserState } from '@/protocol/userState'
import { pushNotifyItem } from './pushNotifyItem'
import { readReminderLeads } from './reminderLeads'

/** The calendar's events as the calendar store keeps them; the store replaces this list whenever
 * its events change, so a moved or deleted event takes its pending reminder with it. */
export const reminderEvents = shallowRef<unknown>([])

export const FIRST_SCHEDULE_DELAY_MS = 5000
const MAX_TIMER_MS = 2147000000
// An event is still reminded up to a minute after its start.
const LATE_MS = 60000

let readLeadText: () => string = () => prefText('EventReminderMinutes')
// "<uid>::<start ms>" → the leads (minutes) already reminded. Keyed by the start too, so that each
// occurrence of a series is reminded, and an event moved to another time is reminded again.
const reminded = new Map<string, Set<number>>()
ownUserState('reminded', { drop: () => reminded.clear(), isEmpty: () => reminded.size === 0 })
let timer: ReturnType<typeof setTimeout> | null = null

/** Where the reminder leads come from; the server preference unless a caller sets another. */
export function setReminderLeadSource(read: () => string): void {
  readLeadText = read
}

interface Candidate {
  key: string
  uid: string
  start: number
  event: ReminderEvent
  open: number[]
}

/** Events with a uid and a start not over a minute ago, with the leads not yet reminded. */
function candidates(now: number): Candidate[] {
  const list = reminderEvents.value
  if (!Array.isArray(list) || list.length === 0) return []
  const leads = readReminderLeads(readLeadText())
  const out: Candidate[] = []
  for (const item of list) {
    if (typeof item !== 'object' || item === null) continue
    const event = item as ReminderEvent
    if (typeof event.uid !== 'string' || event.uid === '') continue
    const start = eventStart(event)
    if (start === 0 || start <= now - LATE_MS) continue
    const key = `${event.uid}::${start}`
    const done = reminded.get(key)
    const open = leads.filter((lead) => !done?.has(lead))
    if (open.length > 0) out.push({ key, uid: event.uid, start, event, open })
  }
  return out
}

function remind(c: Candidate, leads: number[], now: number): void {
  const done = reminded.get(c.key) ?? new Set<number>()
  for (const lead of leads) done.add(lead)
  reminded.set(c.key, done)
  const joinUrl = joinUrlOf(c.event)
  const location = eventLocation(c.event)
  void pushNotifyItem({
    id: `cal::${c.uid}::${c.start}`,
    kind: 'calendar',
    title: eventTitle(c.event),
    body: location,
    meta: `Starts ${startsWhen(c.start - now)}`,
    persistent: true,
    actions: joinUrl ? ['join'] : [],
    route: '/calendar',
    join_url: joinUrl,
    starts_at: c.start,
  })
}

/** Reminds every event whose lead has come, once per event however many leads passed. */
function fire(): void {
  timer = null
  const now = Date.now()
  for (const c of candidates(now)) {
    const due = c.open.filter((lead) => c.start - lead * 60000 <= now)
    if (due.length > 0) remind(c, due, now)
  }
  scheduleReminders()
}

/** Arms one timer for the nearest reminder due. */
export function scheduleReminders(): void {
  if (timer !== null) clearTimeout(timer)
  timer = null
  const now = Date.now()
  let nearest = Infinity
  for (const c of candidates(now)) {
    for (const lead of c.open) nearest = Math.min(nearest, c.start - lead * 60000)
  }
  if (nearest === Infinity) return
  timer = setTimeout(fire, Math.min(Math.max(0, nearest - now), MAX_TIMER_MS))
}

/**
 * Starts the reminders: a first schedule shortly after start-up, again whenever the events change
 * (a new list: an event moved to an earlier time must not wait for the timer of its old one) and
 * whenever the page becomes visible. Returns the function that stops them.
 */
export function startReminders(): () => void {
  const first = setTimeout(scheduleReminders, FIRST_SCHEDULE_DELAY_MS)
  const stopWatch = watch(
    () => reminderEvents.value,
    () => scheduleReminders(),
  )
  const onVisible = () => {
    if (document.visibilityState === 'visible') scheduleReminders()
  }
  document.addEventListener('visibilitychange', onVisible)
  return () => {
    clearTimeout(first)
    stopWatch()
    document.removeEventListener('visibilitychange', onVisible)
    if (timer !== null) clearTimeout(timer)
    timer = null
  }
}
