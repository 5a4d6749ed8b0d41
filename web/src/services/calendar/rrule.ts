// Recurrence rules as the server's RRULE text.
import type { Recurrence } from './types'

const list = (values: readonly (string | number)[] | undefined) =>
  values && values.length > 0 ? values.join(',') : ''

/** The rule text, its parts in the server's order; empty without a frequency. */
export function buildRruleString(rule: Recurrence | undefined): string {
  if (!rule?.frequency) return ''
  const parts: [string, string][] = [
    ['COUNT', rule.count ? String(rule.count) : ''],
    ['UNTIL', rule.until ?? ''],
    ['INTERVAL', rule.interval && rule.interval !== 1 ? String(rule.interval) : ''],
    ['BYDAY', list(rule.byDay)],
    ['BYMONTHDAY', list(rule.byMonthDay)],
    ['BYMONTH', list(rule.byMonth)],
    ['WKST', rule.wkst ?? ''],
    ['BYSETPOS', list(rule.bySetPos)],
  ]
  return [
    `FREQ=${rule.frequency}`,
    ...parts.filter(([, v]) => v).map(([k, v]) => `${k}=${v}`),
  ].join(';')
}

const numbers = (text: string) =>
  text
    .split(',')
    .map((v) => Number.parseInt(v, 10))
    .filter((n) => Number.isFinite(n))

/** Reads a rule text in any order of its parts; unknown parts are left out. */
export function parseRruleString(text: string): Recurrence {
  const rule: Recurrence = { frequency: 'DAILY' }
  for (const part of text.replace(/^RRULE:/i, '').split(';')) {
    const [key = '', value = ''] = part.split('=')
    switch (key.trim().toUpperCase()) {
      case 'FREQ':
        rule.frequency = value
        break
      case 'COUNT':
        rule.count = Number.parseInt(value, 10)
        break
      case 'INTERVAL':
        rule.interval = Number.parseInt(value, 10)
        break
      case 'UNTIL':
        rule.until = value
        break
      case 'WKST':
        rule.wkst = value
        break
      case 'BYDAY':
        rule.byDay = value.split(',').filter(Boolean)
        break
      case 'BYMONTHDAY':
        rule.byMonthDay = numbers(value)
        break
      case 'BYMONTH':
        rule.byMonth = numbers(value)
        break
      case 'BYSETPOS':
        rule.bySetPos = numbers(value)
        break
    }
  }
  return rule
}
