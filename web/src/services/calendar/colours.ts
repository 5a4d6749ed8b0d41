// The calendars' colours: a palette of 15, assigned to paths.

export const PALETTE = [
  '#00C7BB',
  '#FF63B5',
  '#C92A9C',
  '#C00059',
  '#ED2630',
  '#F16822',
  '#73BF43',
  '#00809B',
  '#653EFF',
  '#7CB1EC',
  '#B93EE8',
  '#50BBED',
  '#F5B000',
  '#009DD0',
  '#0070D8',
] as const

export const TEXT_PALETTE = [
  '#008B83',
  '#86003E',
  '#8D1D6D',
  '#86003E',
  '#A61B22',
  '#A94918',
  '#50862F',
  '#005A6D',
  '#47348E',
  '#577CA5',
  '#822BA2',
  '#3883A6',
  '#AC7B00',
  '#006E92',
  '#004E97',
] as const

export const TENTATIVE_COLOR = '#f59e0b'
export const CANCELLED_COLOR = '#ef4444'

/** The palette index a path keeps: the lowest free one, or when all are taken its position in the
 * calendar list modulo 15. The choice is written into `assigned`. */
export function assignColorIndex(
  assigned: Map<string, number>,
  path: string,
  listed: readonly string[],
): number {
  const kept = assigned.get(path)
  if (kept !== undefined) return kept
  const taken = new Set(assigned.values())
  let index = PALETTE.findIndex((_, i) => !taken.has(i))
  if (index < 0) index = Math.max(0, listed.indexOf(path)) % PALETTE.length
  assigned.set(path, index)
  return index
}

export const colorAt = (index: number): string => PALETTE[index] ?? PALETTE[0]
export const textColorAt = (index: number): string => TEXT_PALETTE[index] ?? TEXT_PALETTE[0]

/** The colour an event is painted in: amber while tentative, red when cancelled. */
export function eventColor(status: string | undefined, calendarColor: string): string {
  if (status === 'TENTATIVE') return TENTATIVE_COLOR
  if (status === 'CANCELLED') return CANCELLED_COLOR
  return calendarColor
}
