// The live-sync guard of the shown server folder: bursts of change signals lead to one sync, and
// no sync runs while a load or a multi-message action holds the guard.
export const SIGNAL_THRESHOLD = 300
export const SIGNAL_DEBOUNCE_MS = 200

export type GuardHold = 'temporary' | 'operation'

export class LiveSyncGuard {
  private signals = 0
  private running = false
  private timer: ReturnType<typeof setTimeout> | null = null
  private readonly holds = new Set<GuardHold>()

  constructor(private readonly sync: () => Promise<void>) {}

  /** Counts a change signal; while a sync runs, 300 of them schedule the next one. */
  notify(): void {
    this.signals += 1
    if (this.running && this.signals >= SIGNAL_THRESHOLD) this.schedule()
  }

  private schedule(): void {
    if (this.timer) clearTimeout(this.timer)
    this.timer = setTimeout(() => {
      this.timer = null
      void this.syncNow()
    }, SIGNAL_DEBOUNCE_MS)
  }

  get busy(): boolean {
    return this.running || this.holds.size > 0
  }

  async syncNow(): Promise<void> {
    if (this.timer) clearTimeout(this.timer)
    this.timer = null
    if (this.busy) {
      this.signals += 1
      return
    }
    this.running = true
    this.signals = 0
    try {
      await this.sync()
    } catch (err) {
      console.warn('[Mail] live sync failed:', err)
    } finally {
      this.running = false
    }
  }

  hold(kind: GuardHold): void {
    this.holds.add(kind)
  }

  release(kind: GuardHold): void {
    if (!this.holds.delete(kind)) return
    if (this.holds.size === 0 && this.signals > 0) this.schedule()
  }

  reset(): void {
    if (this.timer) clearTimeout(this.timer)
    this.timer = null
    this.holds.clear()
    this.signals = 0
  }
}
