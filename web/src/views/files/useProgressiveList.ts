// A long list shown a screenful first: the first items are painted at once and the rest follow a
// chunk after each painted frame, so that opening a folder of thousands shows it without waiting
// for every item to be built.
import { computed, onBeforeUnmount, ref, watch, type ComputedRef } from 'vue'

/** More than a screenful of the grid at any window size. */
export const FIRST_ITEMS = 240
export const ITEMS_PER_STEP = 480

export function useProgressiveList<T>(source: () => readonly T[]): ComputedRef<readonly T[]> {
  const shown = ref(FIRST_ITEMS)
  let frame = 0
  let task: ReturnType<typeof setTimeout> | null = null

  const stop = () => {
    if (frame) cancelAnimationFrame(frame)
    if (task) clearTimeout(task)
    frame = 0
    task = null
  }
  // each step waits for a painted frame, then builds the next chunk in a task of its own
  const next = () => {
    frame = requestAnimationFrame(() => {
      frame = 0
      task = setTimeout(() => {
        task = null
        shown.value += ITEMS_PER_STEP
        if (shown.value < source().length) next()
      }, 0)
    })
  }

  watch(
    source,
    (list) => {
      stop()
      shown.value = FIRST_ITEMS
      if (list.length > FIRST_ITEMS) next()
    },
    { immediate: true },
  )
  onBeforeUnmount(stop)

  return computed(() => {
    const list = source()
    return list.length > shown.value ? list.slice(0, shown.value) : list
  })
}
