// The reserved local folders ("__local__/"): messages kept only in the mail cache of this
// computer. Nothing reaches a server; a move stays among the local folders.
import * as cache from '../cache/mailCache'
import { isLocalPath } from '../folderPaths'
import { readFlags, type MailSource } from './mailSource'

async function setFlags(folder: string, uid: string, flags: string[]): Promise<void> {
  await cache.updateCachedEmail(folder, uid, { flags })
}

export const localSource: MailSource = {
  marksReadOnOpen: false,
  hasLabels: true,

  list: (folder, from, count) => cache.getCachedEmails(folder, count, from),

  content: (folder, uid) => cache.getCachedEmailContent(folder, uid),

  async setRead(folder, messages, read) {
    for (const m of messages) await setFlags(folder, m.uid, readFlags(m.flags, read))
  },

  async setFlag(folder, uid, _flag, flags) {
    await setFlags(folder, uid, flags)
    return true
  },

  async delete(folder, uids) {
    for (const uid of uids) await cache.removeCachedEmail(folder, uid)
  },

  async move(folder, uids, target) {
    if (!isLocalPath(target)) throw new Error('Local messages move only to local folders')
    const wanted = new Set(uids)
    const rows = (await cache.getCachedEmails(folder)).filter((m) => wanted.has(m.uid))
    await cache.cacheEmails(
      target,
      rows.map((m) => ({ ...m, folder: target })),
    )
    for (const m of rows) {
      const content = await cache.getCachedEmailContent(folder, m.uid)
      if (content) await cache.cacheEmailContent(target, m.uid, content)
      await cache.removeCachedEmail(folder, m.uid)
    }
  },
}
