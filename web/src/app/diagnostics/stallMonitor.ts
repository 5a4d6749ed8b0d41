const FRAME_STALL_MS = 100

function monitorSwitchedOn(): boolean {
  try {
    return window.localStorage.getItem('zelvo-longtask') !== '0'
  } catch {
    return true
  }
}

interface Attribution {
  name?: string
  containerType?: string
}

function attributionText(entry: PerformanceEntry): string {
  const list = ((entry as PerformanceEntry & { attribution?: Attribution[] }).attribution ?? [])
    .map((a) => `${a.name || '?'}/${a.containerType || '?'}`)
    .join(',')
  return list || 'n/a'
}

function observeLongTasks(): void {
  if (typeof PerformanceObserver === 'undefined') return
  if (!PerformanceObserver.supportedEntryTypes?.includes('longtask')) return
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      console.warn(
        `[LONGTASK] ${Math.round(entry.duration)}ms at t+${Math.round(entry.startTime)}ms attribution=${attributionText(entry)}`,
      )
    }
  }).observe({ type: 'longtask', buffered: true })
}

function watchFrames(): void {
  const started = performance.now()
  let last = started
  const frame = (now: number) => {
    const gap = now - last
    if (gap > FRAME_STALL_MS) {
      console.warn(
        `[FRAME-STALL] ${Math.round(gap)}ms between frames at t+${Math.round(now - started)}ms`,
      )
    }
    last = now
    window.requestAnimationFrame(frame)
  }
  window.requestAnimationFrame(frame)
}

/** Reports main-thread stalls as warnings, unless switched off. */
export function installStallMonitor(): boolean {
  if (!monitorSwitchedOn()) return false
  observeLongTasks()
  watchFrames()
  return true
}
