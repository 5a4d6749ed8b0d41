import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { LiveSyncGuard, SIGNAL_THRESHOLD } from '@/services/mail/live/syncGuard'

describe('live-sync guard', () => {
  let release: () => void = () => undefined
  let syncs = 0
  let guard: LiveSyncGuard
  beforeEach(() => {
    vi.useFakeTimers()
    syncs = 0
    guard = new LiveSyncGuard(
      () =>
        new Promise<void>((resolve) => {
          syncs += 1
          release = resolve
        }),
    )
  })
  afterEach(() => vi.useRealTimers())

  it('skips a sync while one runs; 300 signals meanwhile schedule one 200 ms after the last', async () => {
    void guard.syncNow()
    expect(syncs).toBe(1)
    void guard.syncNow()
    expect(syncs).toBe(1)
    for (let i = 0; i < SIGNAL_THRESHOLD - 2; i += 1) guard.notify()
    await vi.advanceTimersByTimeAsync(1000)
    expect(syncs).toBe(1)
    guard.notify()
    release()
    await vi.advanceTimersByTimeAsync(199)
    expect(syncs).toBe(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(syncs).toBe(2)
  })

  it('holds syncs during a load or an action; releasing the last hold syncs when signals came', async () => {
    guard.hold('temporary')
    guard.hold('operation')
    await guard.syncNow()
    expect(syncs).toBe(0)
    guard.release('temporary')
    await vi.advanceTimersByTimeAsync(500)
    expect(syncs).toBe(0)
    guard.release('operation')
    await vi.advanceTimersByTimeAsync(200)
    expect(syncs).toBe(1)
  })

  it('releasing without signals does not sync', async () => {
    guard.hold('operation')
    guard.release('operation')
    await vi.advanceTimersByTimeAsync(1000)
    expect(syncs).toBe(0)
  })
})
