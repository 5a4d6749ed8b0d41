/** One timer per peer: starting it again replaces the running one. */
export class PeerTimers {
  private readonly timers = new Map<string, ReturnType<typeof setTimeout>>()

  start(peer: string, ms: number, run: () => void): void {
    this.clear(peer)
    this.timers.set(
      peer,
      setTimeout(() => {
        this.timers.delete(peer)
        run()
      }, ms),
    )
  }

  clear(peer: string): void {
    const timer = this.timers.get(peer)
    if (timer !== undefined) clearTimeout(timer)
    this.timers.delete(peer)
  }

  clearAll(): void {
    for (const timer of this.timers.values()) clearTimeout(timer)
    this.timers.clear()
  }

  get size(): number {
    return this.timers.size
  }
}
