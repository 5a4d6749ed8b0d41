// When an opened message counts as read: `MarkAsReadTimeout` in seconds, else the UI delay in ms.

/** The delay in ms; a negative value means never. */
export function markReadDelayMs(markAsReadTimeout: string, uiDelayMs: number): number {
  const t = markAsReadTimeout.trim()
  if (t !== '' && !Number.isNaN(Number(t))) return Number(t) < 0 ? -1 : Number(t) * 1000
  return uiDelayMs
}
