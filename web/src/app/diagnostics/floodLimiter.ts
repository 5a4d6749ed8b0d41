export const FLOOD_WINDOW_MS = 5000

/**
 * Lets one "Not connected" line through per five seconds; the next one written carries the number
 * dropped in between.
 */
export class NotConnectedLimiter {
  private suppressUntil = 0
  private suppressed = 0

  /** The text to write for a line at `now`, or null when it is dropped. */
  admit(line: string, now: number): string | null {
    if (now < this.suppressUntil) {
      this.suppressed++
      return null
    }
    const out =
      this.suppressed > 0
        ? `${line} (suppressed ${this.suppressed} 'Not connected' spam events in last 5s)`
        : line
    this.suppressed = 0
    this.suppressUntil = now + FLOOD_WINDOW_MS
    return out
  }
}
