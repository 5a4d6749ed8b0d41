// Date ranges of the search panel: its day inputs ("YYYY-MM-DD", local days) as instants and as
// the server search's filter text.
export interface DayRange {
  from: Date
  to: Date
}

/** The range from the start of the first day to the last millisecond of the second. */
export function dayRange(fromDay: string, toDay: string): DayRange | null {
  const parse = (day: string) => /^(\d{4})-(\d{2})-(\d{2})$/.exec(day)
  const a = parse(fromDay)
  const b = parse(toDay)
  if (!a || !b) return null
  return {
    from: new Date(Number(a[1]), Number(a[2]) - 1, Number(a[3]), 0, 0, 0, 0),
    to: new Date(Number(b[1]), Number(b[2]) - 1, Number(b[3]), 23, 59, 59, 999),
  }
}

const two = (n: number) => String(n).padStart(2, '0')

/** "#T" + day-month-year "_" hours:minutes:seconds, in local time. */
export function serverDate(date: Date): string {
  return (
    `#T${two(date.getDate())}-${two(date.getMonth() + 1)}-${String(date.getFullYear()).padStart(4, '0')}` +
    `_${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`
  )
}

/** The server search's filter of a range: "<from>~<to>". */
export function serverDateFilter(range: DayRange): string {
  return `${serverDate(range.from)}~${serverDate(range.to)}`
}

export function inRange(date: Date | null, range: DayRange | null): boolean {
  if (!range) return true
  return date !== null && date >= range.from && date <= range.to
}
