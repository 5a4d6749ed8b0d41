// Work that may wait until the page has shown what it is painting: the next frame, then a task.
// A page that paints no frames (hidden) runs it after a second.
export const AFTER_PAINT_LIMIT_MS = 1000

export function afterPaint(work: () => void): void {
  let ran = false
  const run = () => {
    if (ran) return
    ran = true
    work()
  }
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(run, 0))
  setTimeout(run, AFTER_PAINT_LIMIT_MS)
}
