// The grid library that the entry page loads as a global script.
import type { Calendar, CalendarOptions } from 'fullcalendar'

export interface FullCalendarLibrary {
  Calendar: new (element: HTMLElement, options: CalendarOptions) => Calendar
}

export const fullCalendarLibrary = (): FullCalendarLibrary | null =>
  (globalThis as { FullCalendar?: FullCalendarLibrary }).FullCalendar ?? null

/** Waits for the library and the element, every 100 ms, at most 50 times. */
export async function whenGridReady(
  element: () => HTMLElement | null,
): Promise<{ library: FullCalendarLibrary; element: HTMLElement } | null> {
  for (let attempt = 0; attempt < 50; attempt++) {
    const library = fullCalendarLibrary()
    const target = element()
    if (library && target) return { library, element: target }
    await new Promise((resolve) => setTimeout(resolve, 100))
  }
  console.error(
    '[CalendarGrid] Failed after 5s - FullCalendar loaded:',
    Boolean(fullCalendarLibrary()),
    'element:',
    Boolean(element()),
  )
  return null
}
