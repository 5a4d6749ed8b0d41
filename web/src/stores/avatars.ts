import { defineStore } from 'pinia'
import { reactive } from 'vue'
import {
  clearCache,
  isFresh,
  loadCache,
  saveCache,
  trimCache,
  type CacheEntries,
} from '@/services/avatars/cache'
import { fetchProfile, profileFileOf } from '@/services/avatars/profile'
import { avatarMode, type AvatarArea, type AvatarMode } from '@/services/avatars/visibility'

/**
 * Photos by address: base64 JPEG text, or the empty text for an address known to have none.
 * Each address is asked once, and not again while its cached answer is fresh.
 */
export const useAvatarsStore = defineStore('avatars', () => {
  const photos = reactive(new Map<string, string>())
  const inFlight = new Map<string, Promise<string>>()
  let cache: CacheEntries = loadCache()

  const now = Date.now()
  for (const [address, entry] of Object.entries(cache)) {
    if (isFresh(entry, now)) photos.set(address, entry.s === 'has' ? entry.p : '')
  }

  function record(address: string, photo: string): void {
    cache[address] = { p: photo, s: photo ? 'has' : 'no', t: Date.now() }
    cache = trimCache(cache)
    saveCache(cache)
  }

  // The photo of an address; `answered` is false when the server could not be asked.
  async function load(address: string): Promise<{ photo: string; answered: boolean }> {
    try {
      const profile = await fetchProfile(profileFileOf(address))
      return { photo: profile?.photoBase64 ?? '', answered: true }
    } catch (err) {
      console.warn(`[profile] read ${profileFileOf(address)} failed:`, err)
      return { photo: '', answered: false }
    }
  }

  function fetchPhoto(address: string): Promise<string> {
    const pending = inFlight.get(address)
    if (pending) return pending
    const fetching: Promise<string> = load(address).then(({ photo, answered }) => {
      // An address invalidated or set while its fetch ran keeps that newer state.
      if (inFlight.get(address) !== fetching) return photo
      inFlight.delete(address)
      photos.set(address, photo)
      // A failed read is no answer: "no photo" holds for this page only, not in the cache.
      if (answered) record(address, photo)
      return photo
    })
    inFlight.set(address, fetching)
    return fetching
  }

  /** The known photo, or the empty text while it is fetched (the view updates when it lands). */
  function getPhoto(address: string): string {
    if (!address) return ''
    const known = photos.get(address)
    if (known !== undefined) return known
    void fetchPhoto(address)
    return ''
  }

  /** Starts the fetch of every address not known yet; settles when they have landed. */
  async function prefetch(addresses: Iterable<string>): Promise<void> {
    const fetches: Promise<string>[] = []
    for (const address of addresses) {
      if (address && !photos.has(address)) fetches.push(fetchPhoto(address))
    }
    await Promise.all(fetches)
  }

  function set(address: string, photo: string | null | undefined): void {
    inFlight.delete(address)
    photos.set(address, photo ?? '')
    record(address, photo ?? '')
  }

  function invalidate(address: string): void {
    photos.delete(address)
    inFlight.delete(address)
    delete cache[address]
    saveCache(cache)
  }

  function clearAll(): void {
    photos.clear()
    inFlight.clear()
    cache = {}
    clearCache()
  }

  return { photos, getPhoto, prefetch, set, invalidate, clearAll }
})

/** Whether avatars are drawn in an area, by the user's avatar switches. */
export function avatarVisibility(defaultArea: AvatarArea = 'mail') {
  const store = useAvatarsStore()
  return {
    getMode(area: AvatarArea = defaultArea): AvatarMode {
      return avatarMode(area)
    },
    /**
     * "personalized" shows only real photos, never generated letters; asking starts the fetch of
     * an unknown address, so the avatar appears when its photo lands.
     */
    shouldShow(address: string, area: AvatarArea = defaultArea): boolean {
      const mode = avatarMode(area)
      if (mode === 'off') return false
      if (mode === 'on') return true
      return store.getPhoto(address) !== ''
    },
  }
}
