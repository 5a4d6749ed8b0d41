// Live changes of the mail folders, queued per folder and applied once a frame: the counters of
// every folder, and the rows of the shown one. A change is written through to the mail cache at
// once, so that a folder opened before the next frame already reads it.
import * as cache from '../cache/mailCache'
import { isImapPath, isServerPath } from '../folderPaths'
import { deleteUids } from '../sync/mailSyncRows'
import type { MailMessage } from '../types'
import { applyBatch, type LiveUpdate } from './liveBatch'
import { Tombstones } from './tombstones'
import { UidSwaps } from './uidSwaps'
import { cacheWriteFailed, syncRowsWriteFailed } from '../cache/writeFailures'

/** What a batch changes: the folder tree's counters and the shown folder's list. */
export interface LiveTarget {
  shownFolder(): string
  shownList(): MailMessage[]
  setShownList(list: MailMessage[]): void
  /** Sets a folder's counters; false when the tree has no such folder. */
  setCounters(folder: string, counts: { messageCount?: number; unseenCount?: number }): boolean
  /** Called once per batch in which counters changed. */
  countersChanged(): void
}

export type Schedule = (run: () => void) => void

const nextFrame: Schedule = (run) => {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => run())
  else setTimeout(run, 16)
}

function writeThrough(folder: string, update: LiveUpdate): void {
  const server = isServerPath(folder)
  if (update.mode === 'added' && server) {
    cache.cacheEmails(folder, [update.email]).catch(cacheWriteFailed)
  } else if (update.mode === 'removed') {
    if (!isImapPath(folder)) deleteUids(folder, [update.uid]).catch(syncRowsWriteFailed)
    if (server) cache.removeCachedEmail(folder, update.uid).catch(cacheWriteFailed)
  } else if (update.mode === 'updated' && server) {
    cache.updateCachedEmail(folder, update.uid, { flags: update.flags }).catch(cacheWriteFailed)
  }
}

export class LiveQueue {
  readonly swaps = new UidSwaps()
  readonly tombstones = new Tombstones()
  private readonly queues = new Map<string, LiveUpdate[]>()
  private scheduled = false

  constructor(
    private readonly target: LiveTarget,
    private readonly schedule: Schedule = nextFrame,
  ) {}

  push(folder: string, update: LiveUpdate): void {
    writeThrough(folder, update)
    const queue = this.queues.get(folder) ?? []
    queue.push(update)
    this.queues.set(folder, queue)
    if (!this.scheduled) {
      this.scheduled = true
      this.schedule(() => this.flush())
    }
  }

  /** Tombstones the UIDs of a server folder and queues their removal. */
  prune(folder: string, uids: readonly string[]): void {
    this.tombstones.add(folder, uids)
    for (const uid of uids) this.push(folder, { mode: 'removed', uid })
  }

  /** Applies everything queued now. */
  flush(): void {
    this.scheduled = false
    const started = performance.now()
    const pending = [...this.queues.entries()]
    this.queues.clear()
    let added = 0
    let removed = 0
    let changed = 0
    let countersChanged = false
    for (const [folder, updates] of pending) {
      for (const u of updates) {
        if (u.mode === 'counter' && this.target.setCounters(folder, u)) countersChanged = true
      }
      if (folder !== this.target.shownFolder()) continue
      const rows = updates.filter((u) => u.mode !== 'counter')
      if (rows.length === 0) continue
      const result = applyBatch(this.target.shownList(), rows, this.swaps.of(folder))
      for (const w of result.contentWrites) {
        cache.cacheEmailContent(folder, w.uid, w.content).catch(cacheWriteFailed)
      }
      if (result.list !== this.target.shownList()) this.target.setShownList(result.list)
      added += result.added
      removed += result.removed
      changed += result.changed
    }
    if (countersChanged) this.target.countersChanged()
    if (added || removed || changed) {
      console.log(
        `[Mail] live batch added=${added} removed=${removed} changed=${changed} ` +
          `rows=${this.target.shownList().length} ${Math.round(performance.now() - started)}ms`,
      )
    }
  }

  clear(): void {
    this.queues.clear()
    this.swaps.clear()
    this.tombstones.clear()
  }
}
