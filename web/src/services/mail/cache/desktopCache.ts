// The desktop mail cache: the engine's in-memory cache, loaded from and saved to the user's cache
// file through the native cache-file commands. Saves are debounced and happen only when dirty; a
// save asked for while one runs joins the one that follows it, and a big file, whose save takes
// long, is saved less often (at least SAVE_SPACING times its last save's duration apart).
import { cacheFilePath, readCacheFile, writeCacheFile } from '@/bridge/cacheFiles'
import { cacheClearDirty, cacheInit, cacheIsDirty, cacheShutdown } from '@/engine/facade'
import { engine } from '@/engine/loader'

export const SAVE_DELAY_MS = 2000
export const ENRICH_SAVE_DELAY_MS = 5000
/** After a save of d ms, the next scheduled save starts no sooner than this many d after it. */
export const SAVE_SPACING = 5

let filePath: string | null = null
let saveTimer: ReturnType<typeof setTimeout> | null = null
let enrichTimer: ReturnType<typeof setTimeout> | null = null
let running: Promise<boolean> | null = null
let following: Promise<boolean> | null = null
let lastWriteFailed = false
let lastSaveMs = 0
let lastSaveEnd = 0

export const isDesktopCacheReady = (): boolean => filePath !== null

// The load under way or done, by user: the start of a remembered sign-in and the sign-in's own
// cache step share it, so the file is read once.
interface Load {
  user: string
  done: Promise<boolean>
}
let loading: Load | null = null

async function load(user: string, mine: Load): Promise<boolean> {
  try {
    const path = await cacheFilePath(user)
    const readStart = performance.now()
    let text = await readCacheFile(path)
    // closed (or given to another user) while the file was read
    if (loading !== mine) return false
    const parseStart = performance.now()
    if (text.charCodeAt(0) === 0xfeff) text = text.slice(1)
    if (text.trim() === '') {
      cacheInit(user)
    } else {
      // the file's text goes to the engine as it is: parsing it here first would double the work
      if (!engine().cacheLoadFromJson(text)) {
        console.warn('[DesktopCache] Failed to parse cache file, initializing fresh')
        cacheInit(user)
      }
    }
    filePath = path
    lastWriteFailed = false
    console.info(
      `[DesktopCache] loaded ${text.length} characters: read ${Math.round(parseStart - readStart)} ms, parse ${Math.round(performance.now() - parseStart)} ms`,
    )
    return true
  } catch (err) {
    console.error('[DesktopCache] init failed:', err)
    return false
  }
}

/**
 * Loads the user's cache file into the engine (an empty cache when missing or unreadable). A call
 * for the user whose file is loading or loaded answers with that load; a failed load is tried again.
 */
export function initDesktopCache(user: string): Promise<boolean> {
  if (loading?.user === user) return loading.done
  const entry: Load = { user, done: Promise.resolve(false) }
  loading = entry
  entry.done = Promise.resolve().then(async () => {
    const ok = await load(user, entry)
    if (!ok && loading === entry) loading = null
    return ok
  })
  return entry.done
}

async function writeIfDirty(): Promise<boolean> {
  if (!filePath || !(cacheIsDirty() || lastWriteFailed)) return false
  const started = Date.now()
  const content = engine().cacheExportJson()
  // cleared before the write, so that a change made while the file is written marks it again
  cacheClearDirty()
  try {
    await writeCacheFile(filePath, content)
    lastWriteFailed = false
  } catch (err) {
    lastWriteFailed = true
    throw err
  } finally {
    lastSaveEnd = Date.now()
    lastSaveMs = lastSaveEnd - started
  }
  return true
}

/**
 * Writes the engine's export when it changed since the last save. One save runs at a time: every
 * save asked for while one runs is the one save that follows it.
 */
export function saveDesktopCache(): Promise<boolean> {
  if (running) {
    // the running save's failure is its own caller's; the following save runs either way
    following ??= running
      .catch(() => undefined)
      .then(() => {
        following = null
        return saveDesktopCache()
      })
    return following
  }
  const run = writeIfDirty().finally(() => {
    running = null
  })
  running = run
  return run
}

function runSave(): void {
  saveDesktopCache().catch((err: unknown) => console.error('[DesktopCache] save failed:', err))
}

// The wait before a scheduled save: its delay, or longer while the last save's spacing lasts.
function waitFor(delay: number): number {
  return Math.max(delay, lastSaveEnd + SAVE_SPACING * lastSaveMs - Date.now())
}

/** One save 2 s after the first of a run of changes (later after a long save). */
export function scheduleDesktopSave(): void {
  if (!filePath || saveTimer) return
  saveTimer = setTimeout(() => {
    saveTimer = null
    runSave()
  }, waitFor(SAVE_DELAY_MS))
}

/** One save 5 s after the first applied enrichment (later after a long save). */
export function scheduleEnrichSave(): void {
  if (!filePath || enrichTimer) return
  enrichTimer = setTimeout(() => {
    enrichTimer = null
    runSave()
  }, waitFor(ENRICH_SAVE_DELAY_MS))
}

export async function closeDesktopCache(): Promise<void> {
  if (saveTimer) clearTimeout(saveTimer)
  if (enrichTimer) clearTimeout(enrichTimer)
  saveTimer = null
  enrichTimer = null
  loading = null
  try {
    await saveDesktopCache()
  } finally {
    if (filePath) cacheShutdown()
    filePath = null
    lastSaveMs = 0
    lastSaveEnd = 0
  }
}
