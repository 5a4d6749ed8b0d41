// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest'

import { serveEngineFiles } from './engineFiles'

const NOT_READY = 'WASM engine not initialized — call initEngine() first'

async function freshFacade() {
  vi.resetModules()
  return import('@/engine/facade')
}

describe('engine loading', () => {
  afterEach(() => {
    vi.unstubAllGlobals()
    vi.restoreAllMocks()
  })

  it('refuses every call before the engine is loaded', async () => {
    const facade = await freshFacade()
    expect(facade.isEngineReady()).toBe(false)
    const calls = [
      () => facade.cacheInit('alice'),
      () => facade.normalizeSubject('Re: x'),
      () => facade.processWhoAmI([]),
      () => facade.wasmGenerateTotpSecret(),
      () => facade.engineVersion(),
    ]
    for (const call of calls) expect(call).toThrow(NOT_READY)
  })

  it('loads once for concurrent callers and not again afterwards', async () => {
    const served = serveEngineFiles()
    const facade = await freshFacade()
    await Promise.all([facade.initEngine(), facade.initEngine(), facade.initEngine()])
    expect(served.fetches()).toBe(1)
    expect(facade.isEngineReady()).toBe(true)
    await facade.initEngine()
    expect(served.fetches()).toBe(1)
    expect(facade.normalizeSubject('Re: AW: Hello')).toBe('hello')
  })

  it('logs and raises a failed load, and a later call tries again', async () => {
    serveEngineFiles()
    const offline = new Error('offline')
    const fetch = vi.fn().mockRejectedValue(offline)
    vi.stubGlobal('fetch', fetch)
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    const facade = await freshFacade()
    const waiting = [facade.initEngine(), facade.initEngine()]
    for (const p of waiting) await expect(p).rejects.toBe(offline)
    expect(logged).toHaveBeenCalledTimes(1)
    expect(logged).toHaveBeenCalledWith('[Engine] Failed to initialize WASM engine:', offline)
    await expect(facade.initEngine()).rejects.toBe(offline)
    expect(fetch).toHaveBeenCalledTimes(2)
    expect(facade.isEngineReady()).toBe(false)
    expect(() => facade.cacheInit('alice')).toThrow(NOT_READY)
  })

  it('fails on a WebAssembly file the server does not have', async () => {
    serveEngineFiles()
    vi.stubGlobal('fetch', async () => new Response('<!doctype html>', { status: 404 }))
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const facade = await freshFacade()
    await expect(facade.initEngine()).rejects.toThrow('zelvo_engine_bg.wasm: HTTP 404')
  })
})
