/** Pixel diameters of the avatar sizes. */
export const AVATAR_SIZES = { xs: 20, sm: 28, md: 44, lg: 64, xl: 96 } as const

export type AvatarSize = keyof typeof AVATAR_SIZES

/** The fourteen colours of letter avatars, as the contacts draw them. */
export const AVATAR_COLOURS = [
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
] as const

function label(name: string | undefined, id: string | undefined): string {
  return name?.trim() || id?.trim() || ''
}

/** The letters shown when there is no photo: the first letters of the first and the last word,
 * or the first two characters of a one-word name; "?" without a name. */
export function avatarInitials(name: string | undefined, id: string | undefined): string {
  const words = label(name, id).split(/\s+/).filter(Boolean)
  if (words.length === 0) return '?'
  if (words.length === 1) return Array.from(words[0]!).slice(0, 2).join('').toUpperCase()
  const first = Array.from(words[0]!)[0] ?? ''
  const last = Array.from(words[words.length - 1]!)[0] ?? ''
  return (first + last).toUpperCase()
}

/** The background of a letter avatar: the same name always gets the same of the fourteen. */
export function avatarColor(name: string | undefined, id: string | undefined): string {
  const text = label(name, id)
  if (!text) return '#3b82f6'
  let hash = 0
  for (let i = 0; i < text.length; i++) hash = (text.charCodeAt(i) + ((hash << 5) - hash)) | 0
  return AVATAR_COLOURS[Math.abs(hash) % AVATAR_COLOURS.length] ?? '#3b82f6'
}

/** The image type of a base64 photo by its first bytes; JPEG unless it is a PNG, GIF or WebP. */
export function photoType(base64: string): string {
  if (base64.startsWith('iVBOR')) return 'image/png'
  if (base64.startsWith('R0lGOD')) return 'image/gif'
  if (base64.startsWith('UklGR')) return 'image/webp'
  return 'image/jpeg'
}

/** Pictures below this many pixels a side are placeholders, not photos of anyone. */
export const MIN_PHOTO_PIXELS = 8
