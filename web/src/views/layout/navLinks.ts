import type { Component } from 'vue'
import type { TextKey } from '@/texts/i18n'
import {
  Calendar,
  SquareCheckBig,
  Folder,
  Mail,
  MessageSquare,
  StickyNote,
  Users,
} from 'lucide-vue-next'

export interface NavLink {
  path: string
  textKey: TextKey
  icon: Component
}

/** The section links of the side bar, in their order. */
export const NAV_LINKS: readonly NavLink[] = [
  { path: '/', textKey: 'nav.mail', icon: Mail },
  { path: '/chat', textKey: 'nav.chat', icon: MessageSquare },
  { path: '/calendar', textKey: 'nav.calendar', icon: Calendar },
  { path: '/contacts', textKey: 'nav.contacts', icon: Users },
  { path: '/files', textKey: 'nav.files', icon: Folder },
  { path: '/notes', textKey: 'nav.notes', icon: StickyNote },
  { path: '/tasks', textKey: 'nav.tasks', icon: SquareCheckBig },
]

/**
 * Whether a link is highlighted: "/" only on an exact match, the others for every path below
 * them; none while an external account is shown.
 */
export function isLinkActive(
  linkPath: string,
  currentPath: string,
  externalShown = false,
): boolean {
  if (externalShown) return false
  return linkPath === '/' ? currentPath === '/' : currentPath.startsWith(linkPath)
}
