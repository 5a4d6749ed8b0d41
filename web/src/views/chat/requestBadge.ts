// The round badge of a subscription request: initials and a colour from the name.

const COLOURS = [
  '#ef4444',
  '#f97316',
  '#f59e0b',
  '#84cc16',
  '#22c55e',
  '#14b8a6',
  '#06b6d4',
  '#3b82f6',
  '#6366f1',
  '#8b5cf6',
  '#a855f7',
  '#d946ef',
  '#ec4899',
  '#f43f5e',
]

/** The first letters of the first and last words (two or more words), else the first two. */
export function badgeInitials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean)
  const initials =
    words.length >= 2
      ? `${words[0]?.charAt(0) ?? ''}${words[words.length - 1]?.charAt(0) ?? ''}`
      : name.trim().slice(0, 2)
  return initials.toUpperCase()
}

/** The badge colour: a 32-bit string hash, its magnitude modulo the fourteen colours. */
export function badgeColour(name: string): string {
  let h = 0
  for (let i = 0; i < name.length; i += 1) h = (name.charCodeAt(i) + (h * 32 - h)) | 0
  return COLOURS[Math.abs(h) % COLOURS.length] as string
}
