// Dates and times written in the page's language. The browser's own region is kept when it
// speaks that language (a British English browser keeps its day-month order); otherwise the
// language's own conventions apply. Formatters are made once per language and style: making one
// per row costs more than drawing the row.
import { currentLocale } from './i18n'

export type DateStyle =
  | 'time'
  | 'monthDay'
  | 'date'
  | 'dateLong'
  | 'dateTime'
  | 'dateTimeLong'
  | 'weekdayTime'
  | 'weekdayDateTime'

const OPTIONS: Record<DateStyle, Intl.DateTimeFormatOptions> = {
  time: { hour: '2-digit', minute: '2-digit' },
  monthDay: { month: 'short', day: 'numeric' },
  date: { dateStyle: 'medium' },
  dateLong: { dateStyle: 'full' },
  dateTime: { dateStyle: 'medium', timeStyle: 'short' },
  dateTimeLong: { dateStyle: 'full', timeStyle: 'short' },
  weekdayTime: { weekday: 'short', hour: '2-digit', minute: '2-digit' },
  weekdayDateTime: {
    weekday: 'short',
    day: 'numeric',
    month: 'short',
    year: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
  },
}

const formats = new Map<string, Intl.DateTimeFormat>()

/** The locale tag dates are written in: the browser's when it has the page's language. */
export function dateLocale(language: string, browserTag: string | undefined): string {
  const browser = browserTag ?? ''
  return browser.split('-')[0]?.toLowerCase() === language ? browser : language
}

function formatter(style: DateStyle): Intl.DateTimeFormat {
  const tag = dateLocale(currentLocale.value, globalThis.navigator?.language)
  const key = `${tag}\u0000${style}`
  let f = formats.get(key)
  if (!f) {
    f = new Intl.DateTimeFormat(tag, OPTIONS[style])
    formats.set(key, f)
  }
  return f
}

/** A date (a Date, an ISO text or milliseconds) in the page's language; '' when it is no date. */
export function formatDate(value: Date | string | number, style: DateStyle): string {
  const d = value instanceof Date ? value : new Date(value)
  if (Number.isNaN(d.getTime())) return ''
  return formatter(style).format(d)
}
