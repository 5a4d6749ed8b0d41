// The server's asynchronous mail messages and the page's mail window events, turned into live
// updates: counters, rows of the shown folder, arrivals for the new-mail notices and the inbound
// feed. The shown folder's changes are fetched by one `folderSync` behind the live-sync guard.
import { clearFolderCache as clearHandleCache, getFolderInfo, pathOfHandle } from '../folderHandles'
import { isImapPath, isServerPath } from '../folderPaths'
import { isBulkOperationActive } from '../sync/bulkGate'
import type { MailMessage } from '../types'
import {
  followFolderChanges,
  syncFolder,
  type FolderReport,
  type MailboxCounters,
} from '../sync/folderReports'
import type { LiveUpdate } from './liveBatch'
import { raiseNewMailNotice } from './newMailNotice'
import { LiveSyncGuard } from './syncGuard'

export interface LiveEventTarget {
  shownFolder(): string
  /** Whether the shown list holds the UID. */
  isListed(uid: string): boolean
  push(folder: string, update: LiveUpdate): void
  /** A server message for the inbound feed. */
  feed(message: MailMessage): void
  /** New flags of a message, for the lists outside the shown folder (search results). */
  flagsChanged(folder: string, uid: string, flags: string[]): void
  /** A message moved to another system by a cross move. */
  movedAway(folder: string, uid: string): void
  /** The folder's change report is the truth again: its tombstones go. */
  reported(folder: string): void
}

function resolveReportFolder(handle: string): string | null {
  if (/^INBOX-(TSCAN|CSCAN)-/.test(handle)) return null
  const path = pathOfHandle(handle)
  if (path) return path
  return handle.startsWith('#') || handle === '' ? null : handle
}

type Counts = { messageCount: number; unseenCount: number }

export class LiveEvents {
  /** Holds the shown folder's sync while it loads or while a multi-message action runs. */
  readonly guard = new LiveSyncGuard(() => this.syncShown())
  /** The mailboxes whose arrivals may raise notices: those opened in this session. */
  readonly knownMailboxes = new Set<string>()
  /** The counts being kept for a tree that is loading, one map per load. */
  private readonly collectors = new Set<Map<string, Counts>>()
  private readonly seenOnce = new Set<string>()
  private readonly activeFolders = new Set<string>()
  private off: (() => void)[] = []

  constructor(private readonly target: LiveEventTarget) {}

  /** A message that arrived: its notice, and the feed when its folder is active. */
  arrival(message: MailMessage): void {
    raiseNewMailNotice(message, this.knownMailboxes)
    if (this.activeFolders.has(message.folder)) this.target.feed(message)
  }

  /** Keeps the counts that open folders report from now on, for a tree that is loading: the
   * returned function stops keeping them and gives the last count of each folder. */
  collectReports(): () => Map<string, Counts> {
    const kept = new Map<string, Counts>()
    this.collectors.add(kept)
    return () => {
      this.collectors.delete(kept)
      return kept
    }
  }

  register(): void {
    this.unregister()
    this.off.push(
      ...followFolderChanges(
        (c) => this.onMailboxModified(c),
        (r) => this.onFolderReport(r),
      ),
    )
    for (const [name, fn] of this.windowListeners) {
      window.addEventListener(name, fn)
      this.off.push(() => window.removeEventListener(name, fn))
    }
  }

  unregister(): void {
    for (const off of this.off) off()
    this.off = []
  }

  reset(): void {
    this.unregister()
    this.seenOnce.clear()
    this.activeFolders.clear()
    this.knownMailboxes.clear()
    this.collectors.clear()
    this.guard.reset()
  }

  private async syncShown(): Promise<void> {
    const folder = this.target.shownFolder()
    const info = getFolderInfo(folder)
    if (!isServerPath(folder)) return
    if (!info) {
      console.warn('[Mail] live sync skipped: folder not open', folder)
      return
    }
    for (const report of await syncFolder(info.handle, 300)) {
      const { uid, change } = report
      if (!uid) continue
      // a flag change of a message not listed yet, with its fields, is its arrival
      if (
        change === 'added' ||
        (change === 'flags' && !this.target.isListed(uid) && report.hasHeaders)
      ) {
        const summary = report.summary(folder)
        if (!summary || this.target.isListed(uid)) continue
        this.target.push(folder, { mode: 'added', uid, email: summary })
        this.arrival(summary)
      } else if (change === 'flags') {
        this.target.push(folder, { mode: 'updated', uid, flags: report.flags })
      } else if (change === 'removed') {
        this.target.push(folder, { mode: 'removed', uid })
      }
    }
  }

  private onMailboxModified(counters: MailboxCounters): void {
    const folder = counters.mailbox
    if (!isServerPath(folder)) return
    // a folder is active from its second change on, or once it is shown
    if (this.seenOnce.has(folder)) this.activeFolders.add(folder)
    else this.seenOnce.add(folder)
    const { unseen, messages } = counters
    this.target.push(folder, {
      mode: 'counter',
      ...(unseen !== undefined ? { unseenCount: unseen } : {}),
      ...(messages !== undefined ? { messageCount: messages } : {}),
    })
    if (folder === this.target.shownFolder() && !isBulkOperationActive()) {
      this.activeFolders.add(folder)
      void this.guard.syncNow()
    }
  }

  private onFolderReport(report: FolderReport): void {
    const folder = resolveReportFolder(report.folder)
    if (!folder) return
    const { uid, change: mode } = report
    if (mode === 'flags' && uid) {
      const flags = report.flags
      this.target.push(folder, { mode: 'updated', uid, flags })
      this.target.flagsChanged(folder, uid, flags)
    } else if (mode === 'notify') {
      this.activeFolders.add(folder)
      if (folder === this.target.shownFolder() && !isBulkOperationActive())
        void this.guard.syncNow()
    } else if (mode === 'removed' && uid) {
      this.target.push(folder, { mode: 'removed', uid })
    } else if (mode === 'added' && uid) {
      const summary = report.summary(folder)
      if (!summary) return
      raiseNewMailNotice(summary, this.knownMailboxes)
      this.target.feed(summary)
      this.target.push(folder, { mode: 'added', uid, email: summary })
    }
  }

  private readonly windowListeners: [string, (e: Event) => void][] = [
    [
      'zelvo:cache-delta',
      (e) => {
        const d = (
          e as CustomEvent<{
            folder: string
            added?: MailMessage[]
            removed?: string[]
            flagUpdates?: { uid: string; flags: string[] }[]
          }>
        ).detail
        this.target.reported(d.folder)
        for (const m of d.added ?? [])
          this.target.push(d.folder, { mode: 'added', uid: m.uid, email: m })
        for (const uid of d.removed ?? []) this.target.push(d.folder, { mode: 'removed', uid })
        for (const f of d.flagUpdates ?? [])
          this.target.push(d.folder, { mode: 'updated', uid: f.uid, flags: f.flags })
      },
    ],
    [
      'zelvo:folder-report',
      (e) => {
        const d = (e as CustomEvent<{ folder: string } & Counts>).detail
        for (const kept of this.collectors)
          kept.set(d.folder, { messageCount: d.messageCount, unseenCount: d.unseenCount })
        this.target.push(d.folder, {
          mode: 'counter',
          messageCount: d.messageCount,
          unseenCount: d.unseenCount,
        })
      },
    ],
    ['zelvo:folder-handle-stale', () => clearHandleCache()],
    [
      'zelvo:cross-system-mail-moved',
      (e) => {
        const d = (e as CustomEvent<{ folder: string; uid: string }>).detail
        if (!isImapPath(d.folder)) this.target.movedAway(d.folder, d.uid)
      },
    ],
  ]
}
