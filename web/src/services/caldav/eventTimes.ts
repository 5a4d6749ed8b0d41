// Times of native events between the stored forms and the page's. The native side writes "YYYYMMDD"
// for a day, "YYYYMMDDTHHMMSS" for a local time (in the zone the record names, else floating) and
// "…Z" for UTC; the page shows local time in the same compact form without "Z".
const COMPACT = /^(\d{4})(\d{2})(\d{2})(?:T(\d{2})(\d{2})(\d{2})(Z?))?$/

const two = (n: number) => String(n).padStart(2, '0')

interface Digits {
  wall: number
  utc: boolean
  date: boolean
}

/** The digits of a compact value as if they were UTC (wall-clock arithmetic), and its form. */
function digitsOf(value: string): Digits | null {
  const m = COMPACT.exec(value)
  if (!m) return null
  const [y, mo, d, h, mi, s] = m.slice(1, 7).map((part) => Number(part ?? 0))
  return {
    wall: Date.UTC(y!, mo! - 1, d!, h!, mi!, s!),
    utc: m[7] === 'Z',
    date: m[4] === undefined,
  }
}

function compactOf(wall: number, form: { utc: boolean; date: boolean }): string {
  const d = new Date(wall)
  const day = `${d.getUTCFullYear()}${two(d.getUTCMonth() + 1)}${two(d.getUTCDate())}`
  if (form.date) return day
  const time = `${two(d.getUTCHours())}${two(d.getUTCMinutes())}${two(d.getUTCSeconds())}`
  return `${day}T${time}${form.utc ? 'Z' : ''}`
}

const localWall = (instant: number) => {
  const d = new Date(instant)
  return Date.UTC(
    d.getFullYear(),
    d.getMonth(),
    d.getDate(),
    d.getHours(),
    d.getMinutes(),
    d.getSeconds(),
  )
}

/** The instant of the local wall-clock time `wall` (digits read as UTC). */
function localInstant(wall: number): number {
  const d = new Date(wall)
  return new Date(
    d.getUTCFullYear(),
    d.getUTCMonth(),
    d.getUTCDate(),
    d.getUTCHours(),
    d.getUTCMinutes(),
    d.getUTCSeconds(),
  ).getTime()
}

const zoneFormats = new Map<string, Intl.DateTimeFormat | null>()

function zoneFormat(zone: string): Intl.DateTimeFormat | null {
  if (!zoneFormats.has(zone)) {
    try {
      zoneFormats.set(
        zone,
        new Intl.DateTimeFormat('en-US', {
          timeZone: zone,
          hourCycle: 'h23',
          year: 'numeric',
          month: 'numeric',
          day: 'numeric',
          hour: 'numeric',
          minute: 'numeric',
          second: 'numeric',
        }),
      )
    } catch {
      // a zone this browser does not know: its times are read as the page's own local time
      zoneFormats.set(zone, null)
    }
  }
  return zoneFormats.get(zone) ?? null
}

/** The wall-clock time in the zone at `instant`, as digits read as UTC. */
function zoneWall(format: Intl.DateTimeFormat, instant: number): number {
  const part = (type: string) =>
    Number(format.formatToParts(instant).find((p) => p.type === type)?.value ?? 0)
  return Date.UTC(
    part('year'),
    part('month') - 1,
    part('day'),
    part('hour'),
    part('minute'),
    part('second'),
  )
}

/** The instant of the wall-clock time `wall` in the zone (the earlier one of a repeated hour). */
function zoneInstant(format: Intl.DateTimeFormat, wall: number): number {
  const first = wall - (zoneWall(format, wall) - wall)
  return wall - (zoneWall(format, first) - first)
}

const pageZone = () => Intl.DateTimeFormat().resolvedOptions().timeZone

/** A zone other than the page's own that this browser knows; null for none. */
function foreignZone(zone: string | null | undefined): Intl.DateTimeFormat | null {
  if (!zone || zone === pageZone()) return null
  return zoneFormat(zone)
}

/**
 * A stored start or end as the page shows it: a day as it is; a UTC time, or a local time of
 * another zone, at the page's local time of that instant; any other local time as written.
 */
export function shownTime(value: string, zone?: string | null): string {
  const digits = digitsOf(value)
  if (!digits) return value
  if (digits.date) return value
  if (digits.utc) return compactOf(localWall(digits.wall), { utc: false, date: false })
  const format = foreignZone(zone)
  if (!format) return value
  return compactOf(localWall(zoneInstant(format, digits.wall)), { utc: false, date: false })
}

/**
 * A time the page edited, in the form the stored event had: a day as it is; for a UTC event in
 * UTC with "Z"; for an event of another zone that zone's wall-clock time; else local as written.
 */
export function storedTime(value: string, form: { utc: boolean; zone?: string | null }): string {
  const digits = digitsOf(value)
  if (!digits || digits.date) return value
  const instant = digits.utc ? digits.wall : localInstant(digits.wall)
  const time = { utc: false, date: false }
  if (form.utc) return compactOf(instant, { utc: true, date: false })
  const format = foreignZone(form.zone)
  return compactOf(format ? zoneWall(format, instant) : localWall(instant), time)
}

export const isUtcTime = (value: string): boolean => digitsOf(value)?.utc === true

/** The wall-clock difference b − a in milliseconds; null when either is no compact value. */
export function wallDifference(a: string, b: string): number | null {
  const da = digitsOf(a)
  const db = digitsOf(b)
  return da && db ? db.wall - da.wall : null
}

/** The value moved by `ms` of wall-clock time, in its own form. */
export function shiftedTime(value: string, ms: number): string {
  const digits = digitsOf(value)
  return digits ? compactOf(digits.wall + ms, digits) : value
}
