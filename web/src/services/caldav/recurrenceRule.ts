// The recurrence rule sent to the native side: a rule text as it is, or the rule object of the
// calendar's events written as RRULE parts in this order: FREQ, INTERVAL (only above 1), COUNT,
// UNTIL, BYDAY, BYMONTHDAY, BYMONTH, BYSETPOS, WKST. UNTIL is a UTC time there: a date-time without
// "Z" gets one. A date alone stays a date ("20260131Z" is no iCalendar value).
type Many<T> = T | T[] | null | undefined

export interface RecurrenceRule {
  frequency?: string | null
  interval?: number | null
  count?: number | null
  until?: string | null
  byDay?: Many<string>
  byMonthDay?: Many<number>
  byMonth?: Many<number>
  bySetPos?: Many<number>
  wkst?: string | null
}

const listed = (value: Many<string | number>): string | null => {
  const items = (Array.isArray(value) ? value : [value]).filter(
    (v) => v !== null && v !== undefined && v !== '',
  )
  return items.length ? items.join(',') : null
}

function utcUntil(until: string): string {
  return until.includes('T') && !until.endsWith('Z') ? `${until}Z` : until
}

/** The RRULE value for the native side; null when the event does not recur. */
export function nativeRule(rule: string | RecurrenceRule | null | undefined): string | null {
  if (typeof rule === 'string') return rule.trim() === '' ? null : rule
  if (!rule?.frequency) return null
  const parts = [`FREQ=${rule.frequency.toUpperCase()}`]
  const add = (name: string, value: string | null) => {
    if (value !== null && value !== '') parts.push(`${name}=${value}`)
  }
  if (rule.interval && rule.interval > 1) add('INTERVAL', String(rule.interval))
  if (rule.count) add('COUNT', String(rule.count))
  if (rule.until) add('UNTIL', utcUntil(rule.until))
  add('BYDAY', listed(rule.byDay))
  add('BYMONTHDAY', listed(rule.byMonthDay))
  add('BYMONTH', listed(rule.byMonth))
  add('BYSETPOS', listed(rule.bySetPos))
  if (rule.wkst) add('WKST', rule.wkst)
  return parts.join(';')
}
