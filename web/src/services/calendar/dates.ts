// The compact date-time form of events: "YYYYMMDD" or "YYYYMMDDTHHMMSS", optionally ending "Z".

const two = (n: number) => String(n).padStart(2, '0')

/** The date in local time as "YYYYMMDDTHHMMSS" (never with "Z"). */
export function formatVEXMODate(date: Date): string {
  const day = `${date.getFullYear()}${two(date.getMonth() + 1)}${two(date.getDate())}`
  return `${day}T${two(date.getHours())}${two(date.getMinutes())}${two(date.getSeconds())}`
}

/**
 * Reads the compact form. A value ending in "Z" is UTC; any other is local time. Without a time
 * the value is local midnight of its day; an empty text is now.
 */
export function parseVEXMODate(text: string | undefined): Date {
  const value = (text ?? '').trim()
  if (!value) return new Date()
  const utc = /z$/i.test(value)
  const kept = value.replace(/[^0-9T]/g, '')
  const num = (from: number, to: number) => Number(kept.slice(from, to)) || 0
  const year = num(0, 4)
  const month = num(4, 6) - 1
  const day = num(6, 8)
  let hour = 0
  let minute = 0
  let second = 0
  if (kept.includes('T') && kept.length >= 15) {
    hour = num(9, 11)
    minute = num(11, 13)
    second = num(13, 15)
  } else if (!kept.includes('T') && kept.length >= 14) {
    hour = num(8, 10)
    minute = num(10, 12)
    second = num(12, 14)
  }
  if (utc && (hour || minute || second || kept.length > 8)) {
    return new Date(Date.UTC(year, month, day, hour, minute, second))
  }
  return new Date(year, month, day, hour, minute, second)
}

/** The date plus whole seconds, as the compact local form. */
export const addSeconds = (text: string, seconds: number): string =>
  formatVEXMODate(new Date(parseVEXMODate(text).getTime() + seconds * 1000))
