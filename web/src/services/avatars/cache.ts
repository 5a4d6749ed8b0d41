/** One cached answer: the photo (empty when none), whether there is one, and when it was learnt. */
export interface CacheEntry {
  p: string
  s: 'has' | 'no'
  t: number
}

export type CacheEntries = Record<string, CacheEntry>

export const AVATAR_CACHE_KEY = 'zelvo-avatar-cache-v1'
export const AVATAR_CACHE_MAX = 1000
/** A known photo is asked for again after a day; a known absence after a week. */
export const HAS_PHOTO_TTL_MS = 86_400_000
export const NO_PHOTO_TTL_MS = 604_800_000

function isEntry(value: unknown): value is CacheEntry {
  if (value === null || typeof value !== 'object') return false
  const entry = value as Record<string, unknown>
  return (
    typeof entry.p === 'string' &&
    (entry.s === 'has' || entry.s === 'no') &&
    typeof entry.t === 'number' &&
    Number.isFinite(entry.t)
  )
}

/** The stored entries; an unreadable or foreign-shaped store counts as empty. */
export function loadCache(): CacheEntries {
  let raw: string | null
  try {
    raw = localStorage.getItem(AVATAR_CACHE_KEY)
  } catch {
    return {}
  }
  if (!raw) return {}
  let stored: unknown
  try {
    stored = JSON.parse(raw)
  } catch {
    return {}
  }
  if (stored === null || typeof stored !== 'object') return {}
  const { v, e } = stored as { v?: unknown; e?: unknown }
  if (v !== 1 || e === null || typeof e !== 'object' || Array.isArray(e)) return {}
  const entries: CacheEntries = {}
  for (const [address, entry] of Object.entries(e as Record<string, unknown>)) {
    if (isEntry(entry)) entries[address] = entry
  }
  return entries
}

/** Whether an entry may be used at `now` instead of asking the server. */
export function isFresh(entry: CacheEntry, now: number): boolean {
  const age = now - entry.t
  return age <= (entry.s === 'has' ? HAS_PHOTO_TTL_MS : NO_PHOTO_TTL_MS)
}

/** Drops all but the newest entries, so the store stays bounded. */
export function trimCache(entries: CacheEntries): CacheEntries {
  const list = Object.entries(entries)
  if (list.length <= AVATAR_CACHE_MAX) return entries
  list.sort((a, b) => b[1].t - a[1].t)
  return Object.fromEntries(list.slice(0, AVATAR_CACHE_MAX))
}

/** Writes the whole cache; a full or refused storage is ignored (the cache is only a shortcut). */
export function saveCache(entries: CacheEntries): void {
  try {
    localStorage.setItem(AVATAR_CACHE_KEY, JSON.stringify({ v: 1, e: entries }))
  } catch {
    // The page works without the cache; the photos are fetched again next time.
  }
}

export function clearCache(): void {
  try {
    localStorage.removeItem(AVATAR_CACHE_KEY)
  } catch {
    // Nothing stored that could be removed.
  }
}
