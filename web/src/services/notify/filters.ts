import type { NotifyPrefs } from './prefs'

export type MuteScope = 'mail' | 'chat' | 'calendar'

/** Minutes of day of "hh:mm"; missing parts count 0. */
function minutesOf(text: string): number {
  const [h, m] = text.split(':')
  const part = (s: string | undefined) => {
    const n = Number.parseInt(s ?? '', 10)
    return Number.isFinite(n) ? n : 0
  }
  return part(h) * 60 + part(m)
}

/** Quiet hours in local time; a span whose end lies before its start wraps midnight. */
export function inQuietHours(prefs: NotifyPrefs, now: Date = new Date()): boolean {
  if (!prefs.quietFrom || !prefs.quietTo) return false
  const from = minutesOf(prefs.quietFrom)
  const to = minutesOf(prefs.quietTo)
  const m = now.getHours() * 60 + now.getMinutes()
  if (from === to) return false
  if (from < to) return from <= m && m < to
  return m >= from || m < to
}

export function isMuted(prefs: NotifyPrefs, nowMs: number = Date.now()): boolean {
  return Boolean(prefs.mutedUntil) && nowMs < prefs.mutedUntil
}

/** Whether a notice of `scope` may show with the current mute state. */
export function muteAllows(
  prefs: NotifyPrefs,
  scope: MuteScope,
  flagged = false,
  nowMs: number = Date.now(),
): boolean {
  if (!isMuted(prefs, nowMs)) return true
  if (scope === 'chat') return prefs.muteAllowChat
  if (scope === 'calendar') return prefs.muteAllowCalendar
  return prefs.muteAllowImportant && flagged
}
