// The buddies panel of the contacts view: the roster filtered by a search text, and the dot style
// of a presence value.
import { compareBuddies } from '@/services/chat/presence'
import type { Buddy } from '@/services/chat/types'

export type DotStyle =
  | 'online'
  | 'away'
  | 'busy'
  | 'be-back'
  | 'out-lunch'
  | 'in-meeting'
  | 'on-phone'
  | 'offline'

const DOTS: Record<string, DotStyle> = {
  online: 'online',
  mobile: 'online',
  away: 'away',
  xa: 'away',
  dnd: 'busy',
  busy: 'busy',
  'be-back': 'be-back',
  'out-lunch': 'out-lunch',
  'in-meeting': 'in-meeting',
  'on-phone': 'on-phone',
}

export const dotStyle = (presence: string): DotStyle => DOTS[presence] ?? 'offline'

/** The buddies whose name or address holds TEXT, in presence order, split into online and
 * offline. */
export function shownBuddies(buddies: Buddy[], text: string) {
  const q = text.trim().toLowerCase()
  const hits = buddies
    .filter((b) => !q || b.name.toLowerCase().includes(q) || b.jid.toLowerCase().includes(q))
    .sort(compareBuddies)
  return {
    online: hits.filter((b) => b.presence !== 'offline'),
    offline: hits.filter((b) => b.presence === 'offline'),
  }
}
