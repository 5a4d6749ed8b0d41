// Birthdays: the vCard's eight digits, the page's "YYYY-MM-DD", and the yearly calendar event.

/** "19800229" → "1980-02-29"; any other text stays as it is. */
export function birthdayFromDigits(value: string): string {
  const v = value.trim()
  return /^\d{8}$/.test(v) ? `${v.slice(0, 4)}-${v.slice(4, 6)}-${v.slice(6, 8)}` : v
}

/** The birthday's digits as a vCard writes them: "1980-02-29" → "19800229". */
export const birthdayDigits = (value: string): string => value.replace(/\D/g, '')

/** The date of the next birthday as eight digits: this year's, unless that day at 00:00 lies
 * before `now` (so a birthday today goes to next year); null when the birthday cannot be read. */
export function nextBirthday(birthday: string, now: Date): string | null {
  const digits = birthdayDigits(birthday)
  if (digits.length !== 8) return null
  const month = Number(digits.slice(4, 6))
  const day = Number(digits.slice(6, 8))
  if (month < 1 || month > 12 || day < 1 || day > 31) return null
  let year = now.getFullYear()
  if (new Date(year, month - 1, day).getTime() < now.getTime()) year += 1
  return `${year}${String(month).padStart(2, '0')}${String(day).padStart(2, '0')}`
}

export interface BirthdayEvent {
  summary: string
  dtStart: string
  dtEnd: string
  allDay: true
  rrule: 'FREQ=YEARLY'
}

/** The yearly all-day event of a birthday, or null when the birthday cannot be read. */
export function birthdayEvent(name: string, birthday: string, suffix: string, now: Date) {
  const start = nextBirthday(birthday, now)
  if (!start) return null
  const next = new Date(
    Number(start.slice(0, 4)),
    Number(start.slice(4, 6)) - 1,
    Number(start.slice(6)) + 1,
  )
  const end = `${next.getFullYear()}${String(next.getMonth() + 1).padStart(2, '0')}${String(next.getDate()).padStart(2, '0')}`
  const event: BirthdayEvent = {
    summary: `${name}${suffix}`,
    dtStart: start,
    dtEnd: end,
    allDay: true,
    rrule: 'FREQ=YEARLY',
  }
  return event
}
