import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createNoticeList } from '@/views/notify/noticeList'
import { remainingText, startText } from '@/views/notify/timeTexts'

describe('time texts', () => {
  const now = new Date(2026, 0, 5, 12, 0).getTime()
  const s = 1000
  it.each([
    [-90 * 60 * s, 'Started 2h ago'],
    [-61 * 60 * s, 'Started 1h ago'],
    [-60 * 60 * s, 'Started 60 min ago'],
    [-120 * s, 'Started 2 min ago'],
    [-90 * s, 'Started 1 min ago'],
    [-29 * s, 'Starting now'],
    [20 * s, 'Starting now'],
    [30 * s, 'Starts in 1 min'],
    [59 * 60 * s, 'Starts in 59 min'],
    [60 * 60 * s, 'Starts in 1h'],
    [150 * 60 * s, 'Starts in 3h'],
  ])('%d ms from now: %s', (offset, text) => {
    expect(startText(now + offset, now)).toBe(text)
  })

  it.each([
    [90 * 60 * s, '2h'],
    [59 * 60 * s, '59m'],
    [59 * 60 * s + 1, '1h'],
    [30 * s, '1m'],
  ])('mute with %d ms left shows %s', (left, text) => {
    expect(remainingText(now + left, now)).toBe(text)
  })
})

describe('notice list', () => {
  let sent: [string, Record<string, unknown> | undefined][]
  beforeEach(() => {
    vi.useFakeTimers()
    sent = []
  })
  afterEach(() => vi.useRealTimers())

  const make = () => createNoticeList((cmd, ...args) => void sent.push([cmd, args[0]]))
  const flash = (id: string, extra: Record<string, unknown> = {}) => ({
    id,
    kind: 'mail',
    title: id,
    auto_dismiss_ms: 5000,
    ...extra,
  })

  it('a push with a shown id replaces it at the top and restarts its time', () => {
    const list = make()
    list.push(flash('a'))
    vi.advanceTimersByTime(1000)
    list.push(flash('b'))
    vi.advanceTimersByTime(3000)
    list.push(JSON.stringify(flash('a', { title: 'a2' })))
    expect(list.items.value.map((n) => n.title)).toEqual(['a2', 'b'])
    vi.advanceTimersByTime(4000)
    expect(list.items.value.map((n) => n.id)).toEqual(['a'])
    vi.advanceTimersByTime(1000)
    expect(list.items.value).toEqual([])
    expect(sent).toEqual([
      ['notify_center_dismiss', { id: 'b' }],
      ['notify_center_dismiss', { id: 'a' }],
      ['notify_center_hide', undefined],
    ])
  })

  it('held notices stay, and get their full time again when released; persistent ones stay', () => {
    const list = make()
    list.push(flash('a'))
    list.push({ id: 'p', kind: 'calendar', title: 'P', persistent: true })
    list.push({ id: 'd', kind: 'system', title: 'D' })
    vi.advanceTimersByTime(4000)
    list.hold('a')
    vi.advanceTimersByTime(60000)
    list.release('a')
    vi.advanceTimersByTime(4999)
    expect(list.items.value.map((n) => n.id)).toEqual(['p', 'a'])
    vi.advanceTimersByTime(1)
    expect(list.items.value.map((n) => n.id)).toEqual(['p'])
  })

  it('dismissing an id no longer shown sends nothing; clear tells every window', () => {
    const list = make()
    list.push(flash('a'))
    list.dismiss('zzz')
    expect(sent).toEqual([])
    list.clearAll()
    expect(sent).toEqual([
      ['notify_center_clear', undefined],
      ['notify_center_hide', undefined],
    ])
    list.push({ title: 'no id' })
    expect(list.items.value).toEqual([])
  })
})
