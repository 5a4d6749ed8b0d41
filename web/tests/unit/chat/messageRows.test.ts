import { describe, expect, it } from 'vitest'
import {
  charsPerLine,
  estimateRowHeight,
  rowAt,
  rowOffsets,
  rowRange,
} from '@/views/chat/messageRows'

describe('row heights', () => {
  it('estimates one line per paragraph and wraps long ones', () => {
    const one = estimateRowHeight('hi', 40)
    expect(estimateRowHeight('', 40)).toBe(one)
    expect(estimateRowHeight('x'.repeat(40), 40)).toBe(one)
    const two = estimateRowHeight('x'.repeat(41), 40)
    expect(two).toBeGreaterThan(one)
    expect(estimateRowHeight('a\nb', 40)).toBe(two)
    expect(estimateRowHeight('a\n\nb', 40) - two).toBe(two - one)
  })

  it('fits fewer characters in a narrower list, never none', () => {
    expect(charsPerLine(1200)).toBeGreaterThan(charsPerLine(600))
    expect(charsPerLine(0)).toBeGreaterThan(0)
  })

  it('sums measured heights where known and estimates elsewhere', () => {
    const rows = [
      { id: 'a', body: 'one' },
      { id: 'b', body: 'two' },
      { id: 'c', body: 'three' },
    ]
    const guess = estimateRowHeight('one', 40)
    const offsets = rowOffsets(rows, new Map([['b', 100]]), 40)
    expect([...offsets]).toEqual([0, guess, guess + 100, 2 * guess + 100])
    expect([...rowOffsets([], new Map(), 40)]).toEqual([0])
  })
})

describe('rows in sight', () => {
  // four rows of 10, 20, 30 and 40 pixels
  const offsets = new Float64Array([0, 10, 30, 60, 100])

  it.each([
    [0, 0],
    [9.5, 0],
    [10, 1],
    [59, 2],
    [60, 3],
    [500, 3],
    [-5, 0],
  ])('finds the row at %d', (y, row) => {
    expect(rowAt(offsets, y)).toBe(row)
  })

  it('draws the rows in sight and the margin, within the list', () => {
    expect(rowRange(offsets, 30, 20, 0)).toEqual({ start: 2, end: 3 })
    expect(rowRange(offsets, 30, 20, 15)).toEqual({ start: 1, end: 4 })
    expect(rowRange(offsets, 0, 1000, 400)).toEqual({ start: 0, end: 4 })
    expect(rowRange(new Float64Array([0]), 0, 100, 10)).toEqual({ start: 0, end: 0 })
  })
})
