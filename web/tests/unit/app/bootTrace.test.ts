import { expect, it, vi } from 'vitest'

it('records steps with their time since load and logs a trace line for each', async () => {
  vi.useFakeTimers({ toFake: ['performance'] })
  vi.resetModules()
  const info = vi.spyOn(console, 'info').mockImplementation(() => undefined)
  const { installBootTrace } = await import('@/app/diagnostics/bootTrace')
  installBootTrace()
  vi.advanceTimersByTime(12)
  globalThis.__boot!('boot() entered')
  vi.advanceTimersByTime(30)
  globalThis.__boot!('WASM engine ready')
  expect(info.mock.calls).toEqual([
    ['[BOOT-TRACE] +12ms boot() entered'],
    ['[BOOT-TRACE] +42ms WASM engine ready'],
  ])
  const summary = globalThis.__bootSummary!()
  expect(summary).toEqual([
    { name: 'boot() entered', t: 12 },
    { name: 'WASM engine ready', t: 42 },
  ])
  summary.pop()
  expect(globalThis.__bootSummary!()).toHaveLength(2)
  info.mockRestore()
  vi.useRealTimers()
})
