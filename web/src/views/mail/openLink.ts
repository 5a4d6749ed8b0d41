// Opens a link of a message outside the page: the desktop's opener, or a new browser window.
import { host } from '@/bridge/host'
import { openableLink } from '@/services/sanitize/linkTarget'

/** The address a clicked anchor may open, resolved against the frame's base. */
export function anchorTarget(a: HTMLAnchorElement): string | null {
  const raw = a.getAttribute('href')
  const direct = openableLink(raw)
  if (direct) return direct
  if (!raw || /^[a-z][a-z0-9+.-]*:/i.test(raw.trim()) || raw.trim().startsWith('#')) return null
  return openableLink(a.href)
}

export function openExternal(url: string): Promise<void> {
  return host().openExternal(url)
}
