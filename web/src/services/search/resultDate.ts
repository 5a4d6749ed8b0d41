// Dates of the search task's results: the protocol's compact form or any date text.
const COMPACT = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})(Z?)$/

/** The instant of a result's date text, or null. */
export function resultDate(value: unknown): Date | null {
  if (typeof value !== 'string' || value === '') return null
  const m = COMPACT.exec(value)
  if (m) {
    const [y, mo, d, h, mi, s] = m.slice(1, 7).map(Number) as [
      number,
      number,
      number,
      number,
      number,
      number,
    ]
    return m[7] ? new Date(Date.UTC(y, mo - 1, d, h, mi, s)) : new Date(y, mo - 1, d, h, mi, s)
  }
  const ms = Date.parse(value)
  return Number.isNaN(ms) ? null : new Date(ms)
}
