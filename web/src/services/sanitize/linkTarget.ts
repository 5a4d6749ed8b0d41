// Which links of a message may leave it: only web, mail and telephone addresses.

const OPENABLE = /^(?:https?|mailto|tel):/i

/** The address to open for a clicked link, or null when the link must do nothing. */
export function openableLink(href: string | null | undefined): string | null {
  const url = (href ?? '').trim()
  if (!url || url.startsWith('#')) return null
  return OPENABLE.test(url) ? url : null
}
