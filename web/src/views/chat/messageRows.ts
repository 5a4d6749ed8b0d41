// Where a conversation's rows lie in its list: each row's height, measured once it has been drawn
// and estimated from its text until then, summed into offsets; and which rows a view needs.

/** Row height around the text: the row's and the bubble's padding, the border and the time line. */
const ROW_CHROME_PX = 44
/** One line of message text. */
const LINE_PX = 21
/** A character's width on average. */
const CHAR_PX = 7.5
/** A bubble takes at most 70% of the row inside the row's padding, less its own padding. */
const BUBBLE_SHARE = 0.7
const ROW_PADDING_PX = 32
const BUBBLE_PADDING_PX = 26

export interface RowText {
  id: string
  body: string
}

/** How many characters a bubble line holds in a list of that width. */
export function charsPerLine(listWidth: number): number {
  const bubble = (listWidth - ROW_PADDING_PX) * BUBBLE_SHARE - BUBBLE_PADDING_PX
  return Math.max(8, Math.floor(bubble / CHAR_PX))
}

/** A row's height guessed from its text: its lines, each paragraph wrapped at `perLine`. */
export function estimateRowHeight(body: string, perLine: number): number {
  let lines = 0
  let from = 0
  for (;;) {
    const to = body.indexOf('\n', from)
    const length = (to < 0 ? body.length : to) - from
    lines += Math.max(1, Math.ceil(length / perLine))
    if (to < 0) break
    from = to + 1
  }
  return ROW_CHROME_PX + lines * LINE_PX
}

/** The top of every row and, last, the height of them all: `rows.length + 1` values. */
export function rowOffsets(
  rows: readonly RowText[],
  measured: ReadonlyMap<string, number>,
  perLine: number,
): Float64Array {
  const offsets = new Float64Array(rows.length + 1)
  for (let i = 0; i < rows.length; i += 1) {
    const row = rows[i] as RowText
    const height = measured.get(row.id) ?? estimateRowHeight(row.body, perLine)
    offsets[i + 1] = (offsets[i] as number) + height
  }
  return offsets
}

/** The row at height `y` of the list: the last whose top is at or above it. */
export function rowAt(offsets: Float64Array, y: number): number {
  let low = 0
  let high = offsets.length - 2
  if (high < 0) return 0
  while (low < high) {
    const mid = (low + high + 1) >> 1
    if ((offsets[mid] as number) <= y) low = mid
    else high = mid - 1
  }
  return low
}

/** The rows to draw: those in sight from `top` for `height` pixels and `overscan` either side. */
export interface RowRange {
  start: number
  end: number
}

export function rowRange(
  offsets: Float64Array,
  top: number,
  height: number,
  overscan: number,
): RowRange {
  const count = offsets.length - 1
  if (count <= 0) return { start: 0, end: 0 }
  const start = rowAt(offsets, Math.max(0, top - overscan))
  const end = rowAt(offsets, top + height + overscan) + 1
  return { start, end: Math.min(count, end) }
}
