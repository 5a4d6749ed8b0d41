// The mailboxes of the standard IMAP accounts, through the native side's `imap_*` commands.
// Flags are set as whole sets, so a change carries each message's full new set.
import * as imap from '@/bridge/imap'
import { parseImapPath, type ImapPath } from '../folderPaths'
import { imapContent, imapSummaries } from '../imapRecords'
import { readFlags, type MailSource } from './mailSource'

function pathOf(folder: string): ImapPath {
  const p = parseImapPath(folder)
  if (!p) throw new Error(`Not an IMAP folder: ${folder}`)
  return p
}

export const imapSource: MailSource = {
  marksReadOnOpen: true,
  hasLabels: false,

  async list(folder, from, count) {
    const p = pathOf(folder)
    const rows = await imap.getMessages(p.accountId, p.mailbox, from + count)
    return rows.slice(from).map(imapSummaries(p.accountId))
  },

  async content(folder, uid) {
    const p = pathOf(folder)
    return imapContent(await imap.getMessage(p.accountId, p.mailbox, uid))
  },

  async setRead(folder, messages, read) {
    const p = pathOf(folder)
    // one command per resulting flag set
    const bySet = new Map<string, { uids: string[]; flags: string[] }>()
    for (const m of messages) {
      const flags = readFlags(m.flags, read)
      const key = [...flags].sort().join('\u0000')
      const group = bySet.get(key) ?? { uids: [], flags }
      group.uids.push(m.uid)
      bySet.set(key, group)
    }
    for (const g of bySet.values())
      await imap.setFlagsBatch(p.accountId, p.mailbox, g.uids, g.flags)
  },

  async setFlag(folder, uid, _flag, flags) {
    const p = pathOf(folder)
    await imap.setFlags(p.accountId, p.mailbox, uid, flags)
    return true
  },

  async delete(folder, uids) {
    const p = pathOf(folder)
    await imap.deleteMessagesBatch(p.accountId, p.mailbox, uids)
  },

  async move(folder, uids, target) {
    const p = pathOf(folder)
    await imap.moveMessagesBatch(p.accountId, p.mailbox, uids, target)
  },
}
