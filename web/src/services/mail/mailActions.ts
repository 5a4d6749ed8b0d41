// The mail actions on message references: read state, delete, move, flag and label. Each asks
// first when it acts on several messages, changes every list at once, sends the change to the
// source of each folder's kind, and puts the lists back when the source fails.
import type { Ref } from 'vue'
import { messageOf } from '@/bridge/failure'
import * as cache from './cache/mailCache'
import { markReadText, markUnreadText, moveText } from './confirmTexts'
import { deleteConfirmText } from './deleteSituation'
import { negated } from './folderNodes'
import { isServerPath } from './folderPaths'
import { withFlags, type FolderGroups, type ListedMessages } from './listedMessages'
import type { GuardHold } from './live/syncGuard'
import { byFolder, readFlags, type MessageRef } from './sources/mailSource'
import { sourceFor } from './sources/sourceFor'
import { requestMailSyncForFolder } from './sync/hubSync'
import type { MailMessage } from './types'
import { dbRefreshEmailInUI } from './upkeep/cacheDbFlags'

/** The store's state the actions read and set, and what they ask of the rest of the store. */
export interface ActionTarget {
  lists: ListedMessages
  currentFolder: Ref<string>
  error: Ref<string | null>
  bulkConfirmSuppressed: Ref<boolean>
  conversationMode: Ref<boolean>
  /** The shell's confirmation dialog. */
  confirm(text: string): Promise<boolean>
  /** Moves folders' unseen counters in the tree. */
  shiftUnseen(changes: Map<string, number>): void
  hold(hold: GuardHold): void
  release(hold: GuardHold): void
  unselect(refs: MessageRef[]): void
  /** The opened message, null when none is. */
  opened(): MessageRef | null
  closeMessage(): void
  /** Deleted messages of the shown server folder leave their threads. */
  threadsLoseDeleted(folder: string, uids: string[]): void
  searchResults(): MailMessage[]
}

export class MailActions {
  constructor(private readonly t: ActionTarget) {}

  async setRead(refs: MessageRef[], read: boolean): Promise<void> {
    const { t } = this
    const count = refs.length
    if (count === 0) return
    if (!(await this.confirmed(count, read ? markReadText(count) : markUnreadText(count)))) return
    const groups = byFolder(refs)
    t.hold('operation')
    const before = t.lists.snapshot()
    // the messages as listed before the change, for the sources that set whole flag sets
    const listed = [...groups].map(([folder, uids]) => ({
      folder,
      messages: uids.map(
        (uid) =>
          t.lists.find(folder, uid) ?? ({ uid, folder, flags: [] } as unknown as MailMessage),
      ),
    }))
    // the server folders' unread counters move by the messages whose state changes
    const flipped = this.countRead(groups, !read)
    const unseenShift = read ? negated(flipped) : flipped
    t.lists.change(groups, (m) => withFlags(m, readFlags(m.flags, read)))
    t.shiftUnseen(unseenShift)
    try {
      for (const { folder, messages } of listed)
        await sourceFor(folder).setRead(folder, messages, read)
    } catch (err) {
      t.lists.restore(before)
      t.shiftUnseen(negated(unseenShift))
      t.error.value = read ? 'Failed to mark as read' : 'Failed to mark as unread'
      console.warn('[Mail] mark failed:', messageOf(err, ''))
    } finally {
      t.release('operation')
    }
  }

  async delete(refs: MessageRef[]): Promise<void> {
    const { t } = this
    const groups = byFolder(refs)
    const count = refs.length
    if (count === 0) return
    if (count >= 2 && !t.bulkConfirmSuppressed.value) {
      if (!(await t.confirm(await deleteConfirmText(groups)))) return
    }
    t.hold('operation')
    const before = t.lists.snapshot()
    const unread = this.countRead(groups, false)
    this.drop(groups)
    t.unselect(refs)
    t.shiftUnseen(negated(unread))
    try {
      for (const [folder, uids] of groups) await sourceFor(folder).delete(folder, uids)
    } catch (err) {
      t.lists.restore(before)
      t.shiftUnseen(unread)
      t.error.value = 'Failed to delete'
      console.warn('[Mail] delete failed:', messageOf(err, ''))
    } finally {
      t.release('operation')
    }
  }

  /** Deletes messages of one folder without asking; on failure the shown folder's removed rows
   * come back at the front. */
  async deleteInFolder(uids: string[], folder: string): Promise<void> {
    const { t } = this
    const groups = new Map([[folder, uids]])
    const removedRows = t.lists.shownRows().filter((m) => uids.includes(m.uid))
    const unread = this.countRead(groups, false)
    this.drop(groups)
    t.shiftUnseen(negated(unread))
    if (isServerPath(folder) && t.conversationMode.value) t.threadsLoseDeleted(folder, uids)
    try {
      await sourceFor(folder).delete(folder, uids)
    } catch (err) {
      if (folder === t.currentFolder.value)
        t.lists.setShownRows([...removedRows, ...t.lists.shownRows()])
      t.shiftUnseen(unread)
      t.error.value = 'Failed to delete'
      console.warn('[Mail] delete failed:', messageOf(err, ''))
    }
  }

  async move(refs: MessageRef[], target: string): Promise<void> {
    const { t } = this
    const count = refs.length
    if (count === 0) return
    if (!(await this.confirmed(count, moveText(count, target)))) return
    const groups = byFolder(refs)
    t.hold('operation')
    const before = t.lists.snapshot()
    this.drop(groups)
    try {
      for (const [folder, uids] of groups) await sourceFor(folder).move(folder, uids, target)
      t.unselect(refs)
      requestMailSyncForFolder(target)
    } catch (err) {
      t.lists.restore(before)
      t.error.value = 'Failed to move'
      console.warn('[Mail] move failed:', messageOf(err, ''))
    } finally {
      t.release('operation')
    }
  }

  async toggleFlagged(folder: string, uid: string): Promise<boolean> {
    const { t } = this
    const message = t.lists.find(folder, uid)
    if (!message) return false
    const on = !message.flags.includes('Flagged')
    const flags = on ? [...message.flags, 'Flagged'] : message.flags.filter((f) => f !== 'Flagged')
    const before = t.lists.snapshot()
    t.lists.change(new Map([[folder, [uid]]]), (m) => withFlags(m, flags))
    try {
      if (!(await sourceFor(folder).setFlag(folder, uid, 'Flagged', flags))) {
        t.lists.restore(before)
        return false
      }
      if (cache.isCacheReady())
        await dbRefreshEmailInUI(folder, uid, t.lists.shownRows(), t.searchResults())
      return true
    } catch (err) {
      t.lists.restore(before)
      t.error.value = 'Failed to toggle flag'
      console.warn('[Mail] flag failed:', messageOf(err, ''))
      return false
    }
  }

  async toggleLabel(folder: string, uid: string, flag: string): Promise<boolean> {
    const { t } = this
    const message = t.lists.find(folder, uid)
    if (!message || !sourceFor(folder).hasLabels) return false
    const remove = message.flags.includes(flag)
    const flags = remove ? message.flags.filter((f) => f !== flag) : [...message.flags, flag]
    const before = t.lists.snapshot()
    t.lists.change(new Map([[folder, [uid]]]), (m) => withFlags(m, flags))
    try {
      if (!(await sourceFor(folder).setFlag(folder, uid, flag, flags))) {
        t.lists.restore(before)
        t.error.value = 'Failed to toggle label'
        return false
      }
      return true
    } catch (err) {
      t.lists.restore(before)
      t.error.value = 'Failed to toggle label'
      console.warn('[Mail] label failed:', messageOf(err, ''))
      return false
    }
  }

  private async confirmed(count: number, text: string): Promise<boolean> {
    if (count < 2 || this.t.bulkConfirmSuppressed.value) return true
    return this.t.confirm(text)
  }

  /** Per server folder, how many of the messages are listed with `read` equal to `read`. */
  private countRead(groups: FolderGroups, read: boolean): Map<string, number> {
    return this.t.lists.countRead(groups, read, isServerPath)
  }

  /** Takes the messages out of every list; the opened message closes when among them. */
  private drop(groups: FolderGroups): void {
    const { t } = this
    t.lists.drop(groups)
    const opened = t.opened()
    if (opened && (groups.get(opened.folder)?.includes(opened.uid) ?? false)) t.closeMessage()
  }
}
