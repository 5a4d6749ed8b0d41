// Loaded into the page by the calendar month benchmark: the month grid painted from the store with
// many events, and the bare grid library given the same events, both timed inside the page.
import { createApp, h, nextTick, type App } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import type { Calendar, CalendarOptions, EventInput } from 'fullcalendar'
import { formatVEXMODate, parseVEXMODate } from '@/services/calendar/dates'
import type { CalendarEvent } from '@/services/calendar/types'
import { updateCachedPref } from '@/services/prefs/serverPrefs'
import { useCalendarStore } from '@/stores/calendar'
import CalendarGrid from '@/views/calendar/CalendarGrid.vue'

const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()))
const median = (values: number[]) => [...values].sort((a, b) => a - b)[values.length >> 1] ?? 0

/** `count` events spread over the current month, a tenth of them all-day, some series. */
function monthEvents(count: number): CalendarEvent[] {
  const now = new Date()
  const days = new Date(now.getFullYear(), now.getMonth() + 1, 0).getDate()
  return Array.from({ length: count }, (_, i) => {
    const start = new Date(now.getFullYear(), now.getMonth(), 1 + (i % days), 7 + (i % 11), 0)
    const allDay = i % 10 === 0
    return {
      uid: `bench-${i}@zelvo`,
      itemUID: String(i + 1),
      summary: `Event ${i}`,
      dtStart: allDay ? formatVEXMODate(start).slice(0, 8) : formatVEXMODate(start),
      dtEnd: allDay
        ? formatVEXMODate(start).slice(0, 8)
        : formatVEXMODate(new Date(start.getTime() + 3_600_000)),
      allDay,
      busyStatus: i % 7 === 0 ? 'TENTATIVE' : 'BUSY',
      recurrence: i % 13 === 0 ? { frequency: 'WEEKLY' } : undefined,
      mailbox: 'Calendar',
      color: '#00809B',
    }
  })
}

function target(): HTMLElement {
  const el = document.createElement('div')
  el.style.cssText = 'position:fixed;inset:0;display:flex'
  document.body.appendChild(el)
  return el
}

async function painted(root: HTMLElement): Promise<void> {
  while (!root.querySelector('.fc-daygrid-event')) await frame()
  await frame()
}

/** Mounting the month grid over a store holding `count` events, until painted (median). */
export async function gridTimes(count: number, runs: number) {
  updateCachedPref('WeekStart', 'Mon')
  const events = monthEvents(count)
  const times: number[] = []
  for (let i = 0; i < runs; i += 1) {
    const pinia = createPinia()
    setActivePinia(pinia)
    const store = useCalendarStore()
    store.events = events
    store.availableCalendars = [{ path: 'Calendar', name: 'Calendar', messages: 0, unseen: 0 }]
    const el = target()
    await frame()
    const start = performance.now()
    const app: App = createApp({ render: () => h(CalendarGrid) })
    app.use(pinia)
    app.mount(el)
    await nextTick()
    await painted(el)
    times.push(performance.now() - start)
    app.unmount()
    el.remove()
  }
  return median(times)
}

/** The bare library given the same events as plain inputs, until painted (median). */
export async function bareTimes(count: number, runs: number) {
  const library = (
    globalThis as {
      FullCalendar?: { Calendar: new (e: HTMLElement, o: CalendarOptions) => Calendar }
    }
  ).FullCalendar
  if (!library) throw new Error('the grid library is not loaded')
  const inputs: EventInput[] = monthEvents(count).map((e) => ({
    id: e.uid,
    title: e.summary,
    start: parseVEXMODate(e.dtStart),
    end: parseVEXMODate(e.dtEnd),
    allDay: e.allDay,
  }))
  const times: number[] = []
  for (let i = 0; i < runs; i += 1) {
    const el = target()
    await frame()
    const start = performance.now()
    const calendar = new library.Calendar(el, {
      initialView: 'dayGridMonth',
      headerToolbar: false,
      dayMaxEvents: true,
      height: '100%',
      events: (_info, success) => success(inputs),
    })
    calendar.render()
    await painted(el)
    times.push(performance.now() - start)
    calendar.destroy()
    el.remove()
  }
  return median(times)
}
