// The pieces of a cache file's text (cacheFileSlices.ts), cut by a worker of their own and handed
// over one at a time as the page asks for them.
import type { CacheSlice } from './cacheFileSlices'
import type { CacheFileJob, CacheFileMessage } from './cacheFile.worker'

/** The pieces in order; leaving the loop early ends the worker. */
export async function* readCacheSlices(
  text: string,
  firstFolder: string,
): AsyncGenerator<CacheSlice> {
  const worker = new Worker(new URL('./cacheFile.worker.ts', import.meta.url), { type: 'module' })
  const arrived: CacheFileMessage[] = []
  let wake: (() => void) | null = null
  let failure: string | null = null
  worker.onmessage = (event: MessageEvent<CacheFileMessage>) => {
    arrived.push(event.data)
    wake?.()
  }
  worker.onerror = (event: ErrorEvent) => {
    failure = event.message || 'the cache file worker failed'
    wake?.()
  }
  try {
    worker.postMessage({ text, firstFolder } satisfies CacheFileJob)
    for (;;) {
      if (arrived.length === 0 && failure === null) {
        await new Promise<void>((resolve) => (wake = resolve))
        wake = null
      }
      if (failure !== null) throw new Error(failure)
      const next = arrived.shift()
      if (!next) continue
      if (next.kind === 'end') return
      yield next
    }
  } finally {
    worker.terminate()
  }
}
