// The message list's shown order, for the full-screen reader's previous and next keys.
import { shallowRef } from 'vue'

export interface ListEntry {
  uid: string
  folder: string
}

/** The rows as the list shows them now (sorted and filtered). */
export const shownOrder = shallowRef<readonly ListEntry[]>([])

/** The entry a key moves to from `current`: ArrowLeft/ArrowUp the one before, ArrowRight/
 * ArrowDown the one after; null at either end (no wrap-around), for other keys, or when the
 * current message is not listed. */
export function neighbour(
  order: readonly ListEntry[],
  current: ListEntry,
  key: string,
): ListEntry | null {
  const step =
    key === 'ArrowLeft' || key === 'ArrowUp'
      ? -1
      : key === 'ArrowRight' || key === 'ArrowDown'
        ? 1
        : 0
  if (step === 0) return null
  const at = order.findIndex((e) => e.uid === current.uid && e.folder === current.folder)
  if (at < 0) return null
  return order[at + step] ?? null
}
