import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

let warn: ReturnType<typeof vi.spyOn>

async function install(): Promise<boolean> {
  vi.resetModules()
  const { installStallMonitor } = await import('@/app/diagnostics/stallMonitor')
  return installStallMonitor()
}

beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
})

afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
  localStorage.clear()
})

describe('stall monitor', () => {
  it('reports a gap above 100 ms between frames', async () => {
    vi.stubGlobal('PerformanceObserver', undefined)
    let nextFrame: FrameRequestCallback | null = null
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((cb) => {
      nextFrame = cb
      return 1
    })
    vi.spyOn(performance, 'now').mockReturnValue(1000)
    expect(await install()).toBe(true)
    for (const t of [1016, 1032, 1132, 1250.4, 1266]) nextFrame!(t)
    expect(warn.mock.calls).toEqual([['[FRAME-STALL] 118ms between frames at t+250ms']])
  })

  it('reports long tasks with their attribution', async () => {
    let callback: ((list: { getEntries(): unknown[] }) => void) | null = null
    const observe = vi.fn()
    class FakeObserver {
      static supportedEntryTypes = ['longtask']
      constructor(cb: typeof callback) {
        callback = cb
      }
      observe = observe
    }
    vi.stubGlobal('PerformanceObserver', FakeObserver)
    await install()
    expect(observe).toHaveBeenCalledWith({ type: 'longtask', buffered: true })
    callback!({
      getEntries: () => [
        {
          duration: 123.6,
          startTime: 4567.2,
          attribution: [{ name: 'self', containerType: 'window' }, { name: 'unknown' }],
        },
        { duration: 51, startTime: 10, attribution: [] },
      ],
    })
    expect(warn.mock.calls).toEqual([
      ['[LONGTASK] 124ms at t+4567ms attribution=self/window,unknown/?'],
      ['[LONGTASK] 51ms at t+10ms attribution=n/a'],
    ])
  })

  it('is off with its switch at "0"', async () => {
    localStorage.setItem('zelvo-longtask', '0')
    expect(await install()).toBe(false)
  })
})
