// A long folder is shown a screenful first and the rest frame by frame; a new folder starts over.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, ref } from 'vue'
import { mount } from '@vue/test-utils'
import { FIRST_ITEMS, ITEMS_PER_STEP, useProgressiveList } from '@/views/files/useProgressiveList'

beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'requestAnimationFrame'] }))
afterEach(() => vi.useRealTimers())

const numbers = (n: number, from = 0) => Array.from({ length: n }, (_, i) => from + i)

function shownOf(list: ReturnType<typeof ref<number[]>>) {
  let shown: { value: readonly number[] } = { value: [] }
  mount(
    defineComponent(() => {
      shown = useProgressiveList(() => list.value ?? [])
      return () => h('div')
    }),
  )
  return shown
}

describe('a long list', () => {
  it('shows the first items, then a step after each painted frame until all are shown', async () => {
    const list = ref(numbers(FIRST_ITEMS + 2 * ITEMS_PER_STEP + 7))
    const shown = shownOf(list)
    expect(shown.value).toHaveLength(FIRST_ITEMS)
    await vi.advanceTimersByTimeAsync(20)
    expect(shown.value).toHaveLength(FIRST_ITEMS + ITEMS_PER_STEP)
    await vi.runAllTimersAsync()
    expect(shown.value).toEqual(list.value)
  })

  it('starts over with a new list, and shows a short one whole', async () => {
    const list = ref(numbers(FIRST_ITEMS * 4))
    const shown = shownOf(list)
    await vi.runAllTimersAsync()
    list.value = numbers(FIRST_ITEMS * 4, 10_000)
    await vi.advanceTimersByTimeAsync(0)
    expect(shown.value).toEqual(numbers(FIRST_ITEMS, 10_000))
    list.value = numbers(3)
    await vi.advanceTimersByTimeAsync(0)
    expect(shown.value).toEqual([0, 1, 2])
  })
})
