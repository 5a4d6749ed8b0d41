/** The third line of a notice with a start time, `startsAt` against `now` (both ms). */
export function startText(startsAt: number, now: number): string {
  const d = Math.round((startsAt - now) / 60000)
  if (d < -60) return `Started ${Math.round(-d / 60)}h ago`
  if (d <= -1) return `Started ${-d} min ago`
  if (d === 0) return 'Starting now'
  if (d < 60) return `Starts in ${d} min`
  return `Starts in ${Math.round(d / 60)}h`
}

/** What is left of a mute: minutes rounded up, "<m>m" below an hour, else "<h>h". */
export function remainingText(mutedUntil: number, now: number): string {
  const m = Math.ceil((mutedUntil - now) / 60000)
  return m < 60 ? `${m}m` : `${Math.round(m / 60)}h`
}
