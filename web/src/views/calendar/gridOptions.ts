// The grid's options from the user's preferences and the store's view.
import type { CalendarOptions } from 'fullcalendar'
import {
  slotDuration,
  timeOfDay,
  weekStartDay,
  workDayNumbers,
} from '@/services/calendar/gridPrefs'
import type { ViewType } from '@/services/calendar/types'
import { getPrefs, prefText } from '@/services/prefs/serverPrefs'

export const GRID_VIEWS: Record<ViewType, string> = {
  month: 'dayGridMonth',
  week: 'timeGridWeek',
  day: 'timeGridDay',
  agenda: 'listMonth',
}

export const gridViewOf = (view: string): string => GRID_VIEWS[view as ViewType] ?? 'dayGridMonth'

/** The options that follow the preferences: week start (Monday when unset), slots, hours. */
export function preferenceOptions(): CalendarOptions {
  const start = timeOfDay(prefText('WorkDayStart'), '06:00:00')
  const end = timeOfDay(prefText('WorkDayEnd'), '20:00:00')
  return {
    firstDay: weekStartDay(prefText('WeekStart'), 1),
    slotDuration: slotDuration(prefText('CalendarTimeSlice')),
    slotMinTime: start,
    slotMaxTime: end,
    businessHours: {
      daysOfWeek: workDayNumbers(getPrefs().WorkDays),
      startTime: start,
      endTime: end,
    },
  }
}
