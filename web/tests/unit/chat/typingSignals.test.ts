import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { TypingSignals } from '@/services/chat/typingSignals'

describe('typing signs', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('sends composing at most every 3 s and paused 5 s after the last key', () => {
    const sent: string[] = []
    const typing = new TypingSignals({
      composing: () => sent.push(`composing@${Date.now()}`),
      paused: () => sent.push(`paused@${Date.now()}`),
    })
    const start = Date.now()
    for (let ms = 0; ms <= 7000; ms += 500) {
      vi.setSystemTime(start + ms)
      typing.input()
    }
    vi.advanceTimersByTime(4999)
    expect(sent.map((s) => s.split('@')[0])).toEqual(['composing', 'composing', 'composing'])
    vi.advanceTimersByTime(1)
    expect(sent.map((s) => Number(s.split('@')[1]) - start)).toEqual([0, 3000, 6000, 12000])
    expect(sent.at(-1)).toMatch(/^paused/)
  })

  it('sends no paused after stop, and composing again at once after a pause', () => {
    const sent: string[] = []
    const typing = new TypingSignals({
      composing: () => sent.push('composing'),
      paused: () => sent.push('paused'),
    })
    typing.input()
    typing.stop()
    vi.advanceTimersByTime(10000)
    typing.input()
    vi.advanceTimersByTime(5000)
    typing.input()
    expect(sent).toEqual(['composing', 'composing', 'paused', 'composing'])
  })
})
