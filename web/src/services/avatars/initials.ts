/** Pixel diameters of the avatar sizes. */
export const AVATAR_SIZES = { xs: 20, sm: 28, md: 44, lg: 64, xl: 96 } as const

export type AvatarSize = keyof typeof AVATAR_SIZES

function label(name: string | undefined, id: string | undefined): string {
  return name?.trim() || id?.trim() || '?'
}

/** The letter shown when there is no photo. */
export function avatarInitial(name: string | undefined, id: string | undefined): string {
  return (Array.from(label(name, id))[0] ?? '?').toUpperCase()
}

/** The background colour of a letter avatar: the same person always gets the same hue. */
export function avatarColor(name: string | undefined, id: string | undefined): string {
  let h = 0
  const text = label(name, id)
  for (let i = 0; i < text.length; i++) h = (31 * h + text.charCodeAt(i)) >>> 0
  return `hsl(${h % 360}, 55%, 50%)`
}
