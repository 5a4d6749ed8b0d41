// The occurrences of a recurring event inside a range, as the server answers `findEvents`:
// FREQ (DAILY, WEEKLY, MONTHLY, YEARLY), INTERVAL, COUNT, UNTIL, BYDAY (with positions such as
// "2TU" or "-1FR"), BYMONTHDAY, BYMONTH, BYSETPOS and WKST, minus the excluded starts.
import { parseCompact } from '../files/storage.mjs'

const DAYS = ['SU', 'MO', 'TU', 'WE', 'TH', 'FR', 'SA']
const FREQS = ['DAILY', 'WEEKLY', 'MONTHLY', 'YEARLY']
const DAY_MS = 86400000
// A series is followed this far at most (a yearly birthday since 1900 is within it).
const MAX_DAYS = 200 * 366

/** A date or date-time text ("20261218", "20261218T100000", "…Z") as milliseconds, NaN otherwise. */
export function timeOf(text) {
  const t = String(text ?? '').trim()
  if (/^\d{8}$/.test(t)) return parseCompact(`${t}T000000`)
  return parseCompact(t)
}

/** An RRULE text as {freq, interval, count, until, byDay: [{n, day}], byMonthDay, byMonth,
 * bySetPos, wkst}; null without a known FREQ. */
export function parseRule(text) {
  const parts = Object.fromEntries(
    String(text ?? '')
      .split(';')
      .map((p) => p.split('='))
      .filter(([k, v]) => k && v !== undefined)
      .map(([k, v]) => [k.trim().toUpperCase(), v.trim()]),
  )
  if (!FREQS.includes(parts.FREQ)) return null
  const ints = (v) => (v ? v.split(',').map(Number).filter(Number.isInteger) : [])
  return {
    freq: parts.FREQ,
    interval: Math.max(1, Number.parseInt(parts.INTERVAL ?? '1', 10) || 1),
    count: parts.COUNT ? Number.parseInt(parts.COUNT, 10) : null,
    until: parts.UNTIL ? timeOf(parts.UNTIL) : null,
    byDay: (parts.BYDAY ?? '')
      .split(',')
      .map((d) => /^([+-]?\d+)?([A-Z]{2})$/.exec(d.trim().toUpperCase()))
      .filter((m) => m && DAYS.includes(m[2]))
      .map((m) => ({ n: m[1] ? Number(m[1]) : 0, day: DAYS.indexOf(m[2]) })),
    byMonthDay: ints(parts.BYMONTHDAY),
    byMonth: ints(parts.BYMONTH),
    bySetPos: ints(parts.BYSETPOS),
    wkst: DAYS.includes(parts.WKST) ? DAYS.indexOf(parts.WKST) : 1,
  }
}

const daysIn = (y, m) => new Date(y, m + 1, 0).getDate()
const dayNumber = (d) => Math.round(Date.UTC(d.getFullYear(), d.getMonth(), d.getDate()) / DAY_MS)

/** The index of the period (day, week, month or year) a day falls into, counted from the start. */
function periodOf(rule, start, d) {
  if (rule.freq === 'DAILY') return dayNumber(d) - dayNumber(start)
  if (rule.freq === 'WEEKLY') {
    const weekStart = (x) => dayNumber(x) - ((x.getDay() - rule.wkst + 7) % 7)
    return (weekStart(d) - weekStart(start)) / 7
  }
  const months = (d.getFullYear() - start.getFullYear()) * 12 + d.getMonth() - start.getMonth()
  return rule.freq === 'MONTHLY' ? months : d.getFullYear() - start.getFullYear()
}

/** Whether the day `d` is a candidate of the rule (before BYSETPOS). */
function matches(rule, start, d) {
  const y = d.getFullYear()
  const m = d.getMonth()
  const md = d.getDate()
  const byMonth = rule.byMonth.length
    ? rule.byMonth
    : rule.freq === 'YEARLY' && !rule.byDay.length && !rule.byMonthDay.length
      ? [start.getMonth() + 1]
      : []
  if (byMonth.length && !byMonth.includes(m + 1)) return false
  const byMonthDay =
    rule.byMonthDay.length || rule.byDay.length || rule.freq === 'DAILY' || rule.freq === 'WEEKLY'
      ? rule.byMonthDay
      : [start.getDate()]
  if (byMonthDay.length) {
    const last = daysIn(y, m)
    if (!byMonthDay.some((n) => (n > 0 ? n === md : last + n + 1 === md))) return false
  }
  const byDay =
    rule.byDay.length || rule.freq !== 'WEEKLY' ? rule.byDay : [{ n: 0, day: start.getDay() }]
  if (byDay.length) {
    const inYear = rule.freq === 'YEARLY' && !rule.byMonth.length
    const hit = byDay.some(({ n, day }) => {
      if (day !== d.getDay()) return false
      if (n === 0 || (rule.freq !== 'MONTHLY' && rule.freq !== 'YEARLY')) return true
      if (inYear) {
        const dayOfYear = dayNumber(d) - dayNumber(new Date(y, 0, 1))
        const total = dayNumber(new Date(y + 1, 0, 1)) - dayNumber(new Date(y, 0, 1))
        return n > 0
          ? Math.floor(dayOfYear / 7) + 1 === n
          : Math.floor((total - 1 - dayOfYear) / 7) + 1 === -n
      }
      return n > 0
        ? Math.floor((md - 1) / 7) + 1 === n
        : Math.floor((daysIn(y, m) - md) / 7) + 1 === -n
    })
    if (!hit) return false
  }
  return true
}

/** Starts (ms) of the occurrences of a series that begins at `startMs`, up to `tillMs`, without
 * the `excluded` starts. The start itself is always the first occurrence. */
export function occurrences(rule, startMs, tillMs, excluded = new Set()) {
  const start = new Date(startMs)
  const out = []
  let counted = 0
  const emit = (ms) => {
    counted += 1
    if (!excluded.has(ms)) out.push(ms)
  }
  emit(startMs)
  let period = null
  let group = []
  const flush = () => {
    let chosen = group
    if (rule.bySetPos.length) {
      chosen = rule.bySetPos
        .map((p) => (p > 0 ? group[p - 1] : group[group.length + p]))
        .filter((x) => x !== undefined)
        .sort((a, b) => a - b)
    }
    for (const ms of chosen) {
      if (ms <= startMs) continue
      if (rule.count !== null && counted >= rule.count) return false
      if (rule.until !== null && ms > rule.until) return false
      if (ms > tillMs) return false
      emit(ms)
    }
    return true
  }
  for (let i = 0; i < MAX_DAYS; i += 1) {
    const d = new Date(
      start.getFullYear(),
      start.getMonth(),
      start.getDate() + i,
      start.getHours(),
      start.getMinutes(),
      start.getSeconds(),
    )
    const p = periodOf(rule, start, d)
    if (p !== period) {
      if (period !== null && !flush()) break
      period = p
      group = []
      if (d.getTime() > tillMs && !rule.bySetPos.length) break
      if (rule.until !== null && d.getTime() > rule.until) break
    }
    if (p % rule.interval !== 0) continue
    if (matches(rule, start, d)) group.push(d.getTime())
  }
  return out
}
