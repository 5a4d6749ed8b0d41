// Links of a shown message lead a hidden frame inside it to a marked blank page instead of their
// address. A frame that runs no script runs no listeners either in some engines (WebKit), so the
// view learns of a click from that hidden frame: the marked page names the address to open
// outside.
const PREFIX = 'about:blank#zelvo-open='

export const markedHref = (url: string): string => PREFIX + encodeURIComponent(url)

/** The address a marked page names, or null for any other page. */
export function unmarked(href: string | null | undefined): string | null {
  if (!href?.startsWith(PREFIX)) return null
  try {
    return decodeURIComponent(href.slice(PREFIX.length))
  } catch {
    return null
  }
}
