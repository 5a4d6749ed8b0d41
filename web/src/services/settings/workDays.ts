import type { PrefValue } from '@/services/prefs/prefsAnswer'

/** The day codes, Monday to Sunday. */
export const WEEK_DAYS = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'] as const
export type WeekDay = (typeof WEEK_DAYS)[number]

const DEFAULT_WORK_DAYS: readonly WeekDay[] = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri']

const isWeekDay = (code: string): code is WeekDay => (WEEK_DAYS as readonly string[]).includes(code)

function codesOf(value: unknown): string[] {
  if (typeof value === 'string') return value.split(/[\s,]+/)
  if (Array.isArray(value)) return value.flatMap(codesOf)
  if (value && typeof value === 'object') {
    const record = value as Record<string, unknown>
    if ('day' in record) return codesOf(record.day)
    if ('_children' in record) return codesOf(record._children)
    if ('_text' in record) return codesOf(record._text)
  }
  return []
}

/** The work days a `WorkDays` preference names (a text of codes, or a node of `day` children). */
export function parseWorkDays(value: PrefValue | undefined): WeekDay[] {
  if (value === undefined) return [...DEFAULT_WORK_DAYS]
  const chosen = new Set(codesOf(value).filter(isWeekDay))
  return WEEK_DAYS.filter((day) => chosen.has(day))
}

/** The `prefsStore` body for the chosen days, in Monday-to-Sunday order. */
export function workDaysBody(days: readonly WeekDay[]): string {
  const ordered = WEEK_DAYS.filter((day) => days.includes(day))
  if (ordered.length === 0) return '<WorkDays/>'
  return `<WorkDays>${ordered.map((day) => `<day>${day}</day>`).join('')}</WorkDays>`
}
