// The buddies panel of the contacts view: the roster filtered by a search text.
import { compareBuddies } from '@/services/chat/presence'
import type { Buddy } from '@/services/chat/types'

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
