// The typing signs a chat sends while the user types: `composing` at most every three seconds,
// `paused` five seconds after the last keystroke.

export const COMPOSING_INTERVAL_MS = 3000
export const PAUSED_AFTER_MS = 5000

export interface TypingSenders {
  composing: () => void
  paused: () => void
}

export class TypingSignals {
  private lastComposing = -Infinity
  private pausedTimer: ReturnType<typeof setTimeout> | null = null

  constructor(
    private readonly send: TypingSenders,
    private readonly now: () => number = Date.now,
  ) {}

  /** A keystroke. */
  input(): void {
    const now = this.now()
    if (now - this.lastComposing >= COMPOSING_INTERVAL_MS) {
      this.lastComposing = now
      this.send.composing()
    }
    this.stopPausedTimer()
    this.pausedTimer = setTimeout(() => {
      this.pausedTimer = null
      this.lastComposing = -Infinity
      this.send.paused()
    }, PAUSED_AFTER_MS)
  }

  /** The text was sent or the chat left: no `paused` follows. */
  stop(): void {
    this.stopPausedTimer()
    this.lastComposing = -Infinity
  }

  private stopPausedTimer(): void {
    if (this.pausedTimer !== null) clearTimeout(this.pausedTimer)
    this.pausedTimer = null
  }
}
