// The favourite folders: the preference "FavoriteMailboxesList", read and written whole.
import { buildFavoritesXml, parseFavoritesXml, type EngineElement } from '@/engine/facade'
import type { ElementObject } from '@/protocol/client'
import { request } from './wire'
import { messageOf } from '@/bridge/failure'

const NODE = 'FavoriteMailboxesList'
let favourites: string[] = []

function find(elements: ElementObject[]): ElementObject | null {
  for (const e of elements) {
    if (e._tagName === NODE) return e
    const inner = e._children ? find(e._children) : null
    if (inner) return inner
  }
  return null
}

export async function loadFavorites(): Promise<string[]> {
  try {
    const answer = await request('prefsRead', { name: NODE })
    const node = find(answer)
    favourites = node ? parseFavoritesXml(node as EngineElement) : []
  } catch (err) {
    console.warn('[Mail] favourites read failed:', messageOf(err, ''))
    favourites = []
  }
  return favourites
}

export const getFavorites = (): string[] => favourites

async function write(next: string[]): Promise<string[]> {
  favourites = next
  try {
    await request('prefsStore', { body: buildFavoritesXml(next) })
  } catch (err) {
    console.warn('[Mail] favourites write failed:', messageOf(err, ''))
  }
  return favourites
}

export const addFavorite = (path: string) =>
  write(favourites.includes(path) ? favourites : [...favourites, path])
export const removeFavorite = (path: string) => write(favourites.filter((p) => p !== path))
export const toggleFavorite = (path: string) =>
  favourites.includes(path) ? removeFavorite(path) : addFavorite(path)
export const clearFavorites = () => write([])
/** A renamed folder keeps its place in the list. */
export const renameFavorite = (from: string, to: string) =>
  write(favourites.map((p) => (p === from ? to : p)))
export const dropRemovedMailbox = (path: string) =>
  write(favourites.filter((p) => p !== path && !p.startsWith(`${path}/`)))
