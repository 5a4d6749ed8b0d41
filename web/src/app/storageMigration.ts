const CALENDAR_PREF_KEYS = [
  'zelvo-calendar-prefs',
  'zelvo-calendar-selected',
  'calendar-prefs',
  'zelvoCalendarPrefs',
]

const NATIVE_CALENDAR_PREFIX = '__caldav__/'

/**
 * Native calendars are chosen by their own switch now: their ids leave the calendar selections
 * kept under the older preference keys.
 */
export function migrateCalendarSelections(storage: Storage = localStorage): void {
  for (const key of CALENDAR_PREF_KEYS) {
    try {
      const text = storage.getItem(key)
      if (text === null) continue
      const value: unknown = JSON.parse(text)
      if (value === null || typeof value !== 'object') continue
      const prefs = value as { selectedCalendars?: unknown }
      if (!Array.isArray(prefs.selectedCalendars)) continue
      const kept = prefs.selectedCalendars.filter(
        (id) => !(typeof id === 'string' && id.startsWith(NATIVE_CALENDAR_PREFIX)),
      )
      if (kept.length === prefs.selectedCalendars.length) continue
      storage.setItem(key, JSON.stringify({ ...prefs, selectedCalendars: kept }))
    } catch (err) {
      console.warn(`[Main] Storage migration of ${key} failed:`, err)
    }
  }
}
