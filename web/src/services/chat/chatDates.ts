// The dates of chat records: the server's compact "YYYYMMDDTHHMMSS" (local, or universal with a
// final "Z"), any text the web engine reads, or a date or number as it is.

const COMPACT = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})/

export function parseChatDate(value: unknown): Date | null {
  if (value === null || value === undefined || value === '') return null
  if (value instanceof Date) return value
  if (typeof value === 'number') return new Date(value)
  if (typeof value !== 'string') return null
  const parsed = Date.parse(value)
  if (!Number.isNaN(parsed)) return new Date(parsed)
  const m = value.length >= 15 ? COMPACT.exec(value) : null
  if (!m) return null
  const [year, month, day, hour, minute, second] = m.slice(1).map(Number) as [
    number,
    number,
    number,
    number,
    number,
    number,
  ]
  return value.endsWith('Z')
    ? new Date(Date.UTC(year, month - 1, day, hour, minute, second))
    : new Date(year, month - 1, day, hour, minute, second)
}
