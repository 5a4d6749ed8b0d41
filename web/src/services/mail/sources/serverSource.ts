// The server's own folders, over the groupware protocol; the mail cache and the local search
// index follow every change.
import { host } from '@/bridge/host'
import * as cache from '../cache/mailCache'
import { removeFromLocalIndexBatch } from '../localIndexLink'
import * as ops from '../messageOps'
import { getEmail, getEmails } from '../reading'
import { dbUpdateFlags } from '../upkeep/cacheDbFlags'
import type { MailSource } from './mailSource'
import { cacheWriteFailed } from '../cache/writeFailures'

/** The content of a message is neither stored nor reachable. */
export class ContentOffline extends Error {
  constructor() {
    super('Email content not available offline')
  }
}

const online = (): boolean => typeof navigator === 'undefined' || navigator.onLine !== false

function forget(folder: string, uids: string[]): void {
  for (const uid of uids) cache.removeCachedEmail(folder, uid).catch(cacheWriteFailed)
  void removeFromLocalIndexBatch(folder, uids)
}

export const serverSource: MailSource = {
  marksReadOnOpen: false,
  hasLabels: true,

  list: (folder, from, count) => getEmails(folder, { from, till: from + count - 1 }),

  async content(folder, uid, early) {
    // On the desktop the stored copy shows at once; offline it is all there is.
    if (host().native && cache.isCacheReady()) {
      const cached = await cache.getCachedEmailContent(folder, uid)
      if (cached) {
        early(cached)
        if (!online()) return null
      } else if (!online()) throw new ContentOffline()
    } else if (!online()) throw new ContentOffline()
    const message = await getEmail(folder, uid)
    cache.cacheEmailContent(folder, uid, message).catch(cacheWriteFailed)
    return message
  },

  async setRead(folder, messages, read) {
    const uids = messages.map((m) => m.uid)
    await (read ? ops.markAsRead(folder, uids) : ops.markAsUnread(folder, uids))
  },

  async setFlag(folder, uid, flag, flags) {
    const on = flags.includes(flag)
    const done =
      flag === 'Flagged'
        ? await ops.setMessageFlagged(folder, uid, on)
        : await ops.toggleMessageLabel(folder, uid, flag, !on)
    if (!done) return false
    if (cache.isCacheReady()) {
      if (flag === 'Flagged') await dbUpdateFlags(folder, uid, flags)
      cache.updateCachedEmail(folder, uid, { flags }).catch(cacheWriteFailed)
    }
    return true
  },

  async delete(folder, uids) {
    await ops.deleteEmails(folder, uids)
    forget(folder, uids)
  },

  async move(folder, uids, target) {
    await ops.moveEmails(folder, target, uids)
    forget(folder, uids)
  },
}
