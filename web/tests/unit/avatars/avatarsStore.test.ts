import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'

const request = vi.fn()
vi.mock('@/protocol/client', () => ({ getVEXMOClient: () => ({ request }) }))

const { useAvatarsStore } = await import('@/stores/avatars')
const { AVATAR_CACHE_KEY } = await import('@/services/avatars/cache')

const HOUR = 3_600_000
const DAY = 24 * HOUR
const NOW = Date.UTC(2026, 5, 1, 12, 0, 0)

function vCardAnswer(photo?: string) {
  const children = [{ _tagName: 'FN', _children: [{ _tagName: 'VALUE', _text: 'Ann' }] }]
  if (photo) children.push({ _tagName: 'PHOTO', _children: [{ _tagName: 'BINVAL', _text: photo }] })
  return {
    id: 'req_1',
    data: [{ _tagName: 'fileData', _children: [{ _tagName: 'vCard', _children: children }] }],
  }
}

function storeCache(entries: Record<string, unknown>, v: unknown = 1): void {
  localStorage.setItem(AVATAR_CACHE_KEY, JSON.stringify({ v, e: entries }))
}

function storedEntries(): Record<string, { p: string; s: string; t: number }> {
  return JSON.parse(localStorage.getItem(AVATAR_CACHE_KEY) ?? '{}').e ?? {}
}

beforeEach(() => {
  vi.useFakeTimers({ now: NOW })
  localStorage.clear()
  request.mockReset()
  setActivePinia(createPinia())
})

describe('avatar cache at start-up', () => {
  it.each([
    ['"has" 23 h old is used', 'has', 23 * HOUR, false],
    ['"has" 25 h old is asked again', 'has', 25 * HOUR, true],
    ['"no" 6 d old is used', 'no', 6 * DAY, false],
    ['"no" 8 d old is asked again', 'no', 8 * DAY, true],
  ])('%s', async (_case, s, age, fetched) => {
    storeCache({ 'ann@example.com': { p: s === 'has' ? 'CACHED' : '', s, t: NOW - age } })
    request.mockResolvedValue(vCardAnswer('FRESH'))
    const store = useAvatarsStore()
    const first = store.getPhoto('ann@example.com')
    await vi.runAllTimersAsync()
    expect(request).toHaveBeenCalledTimes(fetched ? 1 : 0)
    expect(first).toBe(fetched ? '' : s === 'has' ? 'CACHED' : '')
    expect(store.getPhoto('ann@example.com')).toBe(fetched ? 'FRESH' : first)
  })

  it.each([
    ['another version', JSON.stringify({ v: 2, e: { a: { p: 'X', s: 'has', t: NOW } } })],
    ['entries that are no object', JSON.stringify({ v: 1, e: 'a' })],
    ['no JSON', '{'],
  ])('a store with %s counts as empty', async (_case, raw) => {
    localStorage.setItem(AVATAR_CACHE_KEY, raw)
    request.mockResolvedValue(vCardAnswer())
    expect(useAvatarsStore().getPhoto('a')).toBe('')
    await vi.runAllTimersAsync()
    expect(request).toHaveBeenCalledTimes(1)
  })
})

describe('fetching photos', () => {
  it('asks the server once for an address wanted twice at once', async () => {
    let answer: (value: unknown) => void = () => undefined
    request.mockReturnValue(new Promise((resolve) => (answer = resolve)))
    const store = useAvatarsStore()
    expect(store.getPhoto('bob@example.com')).toBe('')
    expect(store.getPhoto('bob@example.com')).toBe('')
    const joined = store.prefetch(['bob@example.com'])
    answer(vCardAnswer('  QUJD  '))
    await joined
    expect(request).toHaveBeenCalledTimes(1)
    expect(request).toHaveBeenCalledWith('fileRead', {
      type: 'vcard',
      fileName: '~bob@example.com/profile.vcf',
    })
    expect(store.getPhoto('bob@example.com')).toBe('QUJD')
    expect(storedEntries()['bob@example.com']).toEqual({ p: 'QUJD', s: 'has', t: NOW })
  })

  it('remembers "no photo" for a missing profile, but not a failed read', async () => {
    request.mockImplementation(async (_op: string, { fileName }: { fileName: string }) => {
      if (fileName.startsWith('~gone')) throw new Error('File not found')
      throw new Error('Not connected')
    })
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const store = useAvatarsStore()
    await store.prefetch(['gone@example.com', 'offline@example.com'])
    expect(store.photos.get('gone@example.com')).toBe('')
    expect(store.photos.get('offline@example.com')).toBe('')
    expect(Object.keys(storedEntries())).toEqual(['gone@example.com'])
    expect(storedEntries()['gone@example.com']?.s).toBe('no')
    expect(warn).toHaveBeenCalledWith(
      '[profile] read ~offline@example.com/profile.vcf failed:',
      expect.any(Error),
    )
    warn.mockRestore()
  })

  it('keeps an invalidated address out of a fetch that lands later', async () => {
    let answer: (value: unknown) => void = () => undefined
    request.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)))
    const store = useAvatarsStore()
    store.getPhoto('cy@example.com')
    store.invalidate('cy@example.com')
    answer(vCardAnswer('OLD'))
    await vi.runAllTimersAsync()
    expect(store.photos.has('cy@example.com')).toBe(false)
    expect(storedEntries()['cy@example.com']).toBeUndefined()
  })
})

describe('cache bound', () => {
  it('writes only the 1000 newest of 1001 entries', () => {
    const entries: Record<string, unknown> = {}
    for (let i = 0; i < 1000; i++) entries[`user${i}@example.com`] = { p: '', s: 'no', t: NOW - i }
    storeCache(entries)
    useAvatarsStore().set('new@example.com', 'P')
    const stored = storedEntries()
    expect(Object.keys(stored)).toHaveLength(1000)
    expect(stored['user999@example.com']).toBeUndefined()
    expect(stored['user998@example.com']).toBeDefined()
    expect(stored['new@example.com']).toEqual({ p: 'P', s: 'has', t: NOW })
  })

  it('clearAll empties the store and the saved cache', () => {
    const store = useAvatarsStore()
    store.set('a@example.com', 'P')
    store.clearAll()
    expect(store.photos.size).toBe(0)
    expect(localStorage.getItem(AVATAR_CACHE_KEY)).toBeNull()
  })
})
