// The baseline's cache file: read once at start-up, written 500 ms after a change (later changes
// within that time join the same write).
import { cacheFilePath, readCacheFile, writeCacheFile } from '@/bridge/cacheFiles'
import type { SeenBaseline } from './baseline'

export const BASELINE_USER = '__imap_seen_uids__'
export const BASELINE_WRITE_DELAY_MS = 500

export interface BaselineFile {
  /** Fills the baseline from the file; a missing or unreadable file leaves it as it is. */
  restore(): Promise<void>
  /** Schedules one write of the whole baseline. */
  schedule(): void
  /** Writes at once what is scheduled (tests, sign-out). */
  flush(): Promise<void>
  /** Drops a scheduled write and forgets the path. */
  reset(): void
}

export function baselineFile(baseline: SeenBaseline): BaselineFile {
  let path: Promise<string> | null = null
  let timer: ReturnType<typeof setTimeout> | null = null

  const filePath = (): Promise<string> => {
    if (!path) {
      path = cacheFilePath(BASELINE_USER)
      path.catch(() => (path = null))
    }
    return path
  }

  async function write(): Promise<void> {
    timer = null
    const content = baseline.serialize()
    try {
      const target = await filePath()
      await writeCacheFile(target, content)
    } catch (err) {
      console.warn('[IDLE] failed to persist seen-UID baseline:', err)
    }
  }

  return {
    async restore() {
      try {
        const text = await readCacheFile(await filePath())
        baseline.restore(text ?? '')
      } catch (err) {
        console.warn('[IDLE] failed to restore seen-UID baseline:', err)
      }
    },
    schedule() {
      if (timer === null) timer = setTimeout(() => void write(), BASELINE_WRITE_DELAY_MS)
    },
    async flush() {
      if (timer === null) return
      clearTimeout(timer)
      await write()
    },
    reset() {
      if (timer !== null) clearTimeout(timer)
      timer = null
      path = null
    },
  }
}
