// The desktop mail cache: the engine's in-memory cache, loaded from and saved to the user's cache
// file through the native cache-file commands. Saves are debounced and happen only when dirty; a
// save asked for while one runs joins the one that follows it, and a big file, whose save takes
// long, is saved less often (at least SAVE_SPACING times its last save's duration apart).
import { cacheFilePath, readCacheFile, writeCacheFile } from '@/bridge/cacheFiles'
import { cacheClearDirty, cacheInit, cacheIsDirty, cacheShutdown } from '@/engine/facade'
import { engine } from '@/engine/loader'
import { messageOf } from '@/bridge/failure'
import { readCacheSlices } from './cacheFileReader'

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
// cache step share it, so the file is read once. `shown` settles once the first folder's newest
// rows are in the engine, `done` once the whole file is.
interface Load {
  user: string
  shown: Promise<boolean>
  done: Promise<boolean>
}
let loading: Load | null = null
// The rows loaded so far may be read (the whole file may still be loading).
let readable = false

/** The folder whose newest rows load first: the one the mail view opens with. */
export const FIRST_FOLDER = 'INBOX'

/** Whether the cache may be read: the first rows of its file are in, or the whole file. */
export const isDesktopCacheReadable = (): boolean => readable || filePath !== null

// A task of its own after the ones waiting (a message, which no timer clamps): a frame due meanwhile
// is drawn first.
function nextTurn(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel()
    channel.port1.onmessage = () => {
      channel.port1.close()
      resolve()
    }
    channel.port2.postMessage(null)
  })
}

// Feeds the file's pieces to the engine, each on a turn of its own so that frames are drawn in
// between; false when the engine refused the text or the load was given up (`loading` changed).
async function loadSlices(text: string, mine: Load, shown: () => void): Promise<boolean> {
  try {
    return await loadEachSlice(text, mine, shown)
  } catch (err) {
    if (loading !== mine) return false
    // without the worker the file still loads, in one piece
    console.warn('[DesktopCache] the cache file was not cut into pieces:', messageOf(err, ''))
    if (!engine().cacheLoadFromJson(text)) return false
    readable = true
    shown()
    return true
  }
}

async function loadEachSlice(text: string, mine: Load, shown: () => void): Promise<boolean> {
  for await (const slice of readCacheSlices(text, FIRST_FOLDER)) {
    if (loading !== mine || slice.kind === 'invalid') return false
    // the pieces are the file's content, no change of it; a change made between them stays marked
    const changed = cacheIsDirty()
    if (slice.kind === 'first') {
      if (!engine().cacheLoadFromJson(slice.state)) return false
      readable = true
      shown()
    } else {
      engine().cacheEmails(slice.folder, slice.emails)
    }
    if (!changed) cacheClearDirty()
    await nextTurn()
  }
  return loading === mine
}

async function load(user: string, mine: Load, shown: () => void): Promise<boolean> {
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
    } else if (!(await loadSlices(text, mine, shown))) {
      if (loading !== mine) return false
      console.warn('[DesktopCache] Failed to parse cache file, initializing fresh')
      cacheInit(user)
    }
    filePath = path
    lastWriteFailed = false
    console.info(
      `[DesktopCache] loaded ${text.length} characters: read ${Math.round(parseStart - readStart)} ms, parse ${Math.round(performance.now() - parseStart)} ms`,
    )
    if (cacheIsDirty()) scheduleDesktopSave()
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
  let shown: (value: boolean) => void = () => undefined
  const entry: Load = {
    user,
    shown: new Promise<boolean>((resolve) => (shown = resolve)),
    done: Promise.resolve(false),
  }
  loading = entry
  entry.done = Promise.resolve().then(async () => {
    const ok = await load(user, entry, () => shown(true))
    shown(ok && loading === entry)
    if (!ok && loading === entry) {
      loading = null
      readable = false
      // a load given up midway leaves none of its rows behind
      cacheShutdown()
    }
    return ok
  })
  return entry.done
}

/**
 * True once the first rows of the user's file can be shown (before the rest has loaded), false
 * when the load failed or was given up; false at once when no load of the user runs.
 */
export function desktopCacheShown(user: string): Promise<boolean> {
  return loading?.user === user ? loading.shown : Promise.resolve(false)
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
  const wasLoaded = filePath !== null || readable
  loading = null
  readable = false
  try {
    await saveDesktopCache()
  } finally {
    if (wasLoaded) cacheShutdown()
    filePath = null
    lastSaveMs = 0
    lastSaveEnd = 0
  }
}
