// Loading a server folder into the mail store: the cached rows first when there are any, the
// server's first page otherwise, the cache's folder metadata kept, overlapping loads queued (the
// latest wins), and "Load more" appending the next page.
import type { Ref } from 'vue'
import * as cache from './cache/mailCache'
import { closeFolder, openFolderWithMeta } from './folderHandles'
import { isImapPath, isLocalPath, isServerPath } from './folderPaths'
import type { GuardHold } from './live/syncGuard'
import { sourceFor } from './sources/sourceFor'
import { getClientID } from './sync/clientId'
import { requestMailSyncForFolder } from './sync/hubSync'
import { syncSingleFolder } from './sync/offlineSync'
import type { MailMessage } from './types'
import { messageOf, isKind } from '@/bridge/failure'

export const FIRST_PAGE = 50
export const FILL_SLICE = 10000
export const LOAD_MORE_DELAY_MS = 300
export const LOAD_MORE_PAGE = 50

/** The store's state a load reads and sets, and what it tells the store. */
export interface LoadTarget {
  currentFolder: Ref<string>
  loading: Ref<boolean>
  error: Ref<string | null>
  encryptedMailboxError: Ref<boolean>
  cacheMode: Ref<boolean>
  cachedEmailCount: Ref<number>
  totalEmailCount: Ref<number>
  shownList(): MailMessage[]
  setShownList(list: MailMessage[]): void
  /** A load of the folder starts: it joins the known mailboxes, the selection empties. */
  starting(folder: string): void
  /** The rows without those known to be gone. */
  withoutTombstones(folder: string, rows: MailMessage[]): MailMessage[]
  hold(hold: GuardHold): void
  release(hold: GuardHold): void
}

function backgroundSync(folder: string): void {
  syncSingleFolder(folder).catch((err: unknown) =>
    console.warn('[Mail] background sync failed:', folder, messageOf(err, '')),
  )
}

export class FolderLoader {
  private running: string | null = null
  private next: { folder: string; force: boolean } | null = null
  private morePending = false

  constructor(private readonly t: LoadTarget) {}

  /** Loads a server folder. A call for another folder while one loads runs afterwards (the
   * latest wins); calls for the folder already loading are dropped. */
  async load(folder?: string, force = false): Promise<void> {
    const target = folder ?? this.t.currentFolder.value
    if (isImapPath(target) || isLocalPath(target) || target.startsWith('$')) return
    if (this.running !== null) {
      if (target !== this.running) this.next = { folder: target, force }
      return
    }
    this.running = target
    try {
      await this.run(target, force)
    } finally {
      this.running = null
      const next = this.next
      this.next = null
      if (next) await this.load(next.folder, next.force)
    }
  }

  async loadMore(): Promise<void> {
    const { t } = this
    const folder = t.currentFolder.value
    if (!isServerPath(folder) || t.cacheMode.value || t.loading.value || this.morePending) return
    this.morePending = true
    try {
      await new Promise((r) => setTimeout(r, LOAD_MORE_DELAY_MS))
      const from = t.shownList().length
      const rows = await sourceFor(folder).list(folder, from, LOAD_MORE_PAGE)
      if (t.currentFolder.value !== folder) return
      const known = new Set(t.shownList().map((m) => m.uid))
      const added = rows.filter((r) => !known.has(r.uid))
      t.setShownList([...t.shownList(), ...added])
      if (rows.length < LOAD_MORE_PAGE || added.length === 0)
        t.totalEmailCount.value = t.shownList().length
    } catch (err) {
      t.error.value = messageOf(err, 'Failed to load more')
    } finally {
      this.morePending = false
    }
  }

  /**
   * Shows the folder's cached rows alone, with no request to the server: before the session
   * exists (a remembered sign-in under way). Answers the number of rows shown.
   */
  async showKept(folder: string): Promise<number> {
    const { t } = this
    if (this.running !== null || !isServerPath(folder)) return 0
    t.currentFolder.value = folder
    t.starting(folder)
    const shown = await this.showCachedPage(folder)
    if (shown === 0 || t.currentFolder.value !== folder) return 0
    const total = await cache.getCachedEmailCount(folder)
    t.cachedEmailCount.value = total
    t.totalEmailCount.value = total
    this.fillFromCache(folder, shown)
    return shown
  }

  /**
   * The rest of the folder shown by `showKept`, once the whole cache file is in (its first rows
   * showed before the rest had loaded).
   */
  async showMoreKept(folder: string): Promise<void> {
    const { t } = this
    if (this.running !== null || !t.cacheMode.value || t.currentFolder.value !== folder) return
    const total = await cache.getCachedEmailCount(folder)
    t.cachedEmailCount.value = total
    t.totalEmailCount.value = total
    this.fillFromCache(folder, t.shownList().length)
  }

  /** Forgets a queued load (sign-out). */
  reset(): void {
    this.next = null
  }

  /** Appends the rest of a cached folder in slices, each on a turn of its own, so that a large
   * folder never holds the page; stops when the folder is left. */
  private fillFromCache(folder: string, from: number): void {
    const { t } = this
    const step = (offset: number) =>
      setTimeout(() => {
        void cache.getCachedEmails(folder, FILL_SLICE, offset).then((slice) => {
          if (t.currentFolder.value !== folder || !t.cacheMode.value || slice.length === 0) return
          const known = new Set(t.shownList().map((m) => m.uid))
          const extra = t.withoutTombstones(folder, slice).filter((r) => !known.has(r.uid))
          if (extra.length > 0) t.setShownList([...t.shownList(), ...extra])
          if (slice.length === FILL_SLICE) step(offset + FILL_SLICE)
        })
      }, 0)
    step(from)
  }

  /** Shows the first cached page of the folder; its length, 0 when there was none. */
  private async showCachedPage(target: string): Promise<number> {
    const { t } = this
    if (!cache.canShowCachedRows() || (await cache.getCachedEmailCount(target)) === 0) return 0
    const first = t.withoutTombstones(target, await cache.getCachedEmails(target, FIRST_PAGE))
    if (first.length === 0 || t.currentFolder.value !== target) return 0
    t.setShownList(first)
    t.cacheMode.value = true
    return first.length
  }

  private async run(target: string, force: boolean): Promise<void> {
    const { t } = this
    const switching = target !== t.currentFolder.value
    // errors ignored: the folder is opened afresh below either way
    if (switching || force) await closeFolder(target).catch(() => undefined)
    t.currentFolder.value = target
    t.starting(target)
    requestMailSyncForFolder(target)
    t.loading.value = true
    t.error.value = null
    t.encryptedMailboxError.value = false
    t.hold('temporary')
    let fromCache = false
    try {
      const shown = force ? 0 : await this.showCachedPage(target)
      if (shown > 0) {
        fromCache = true
        const total = await cache.getCachedEmailCount(target)
        t.cachedEmailCount.value = total
        t.totalEmailCount.value = total
        t.loading.value = false
        this.fillFromCache(target, shown)
      }
      const open = await openFolderWithMeta(target)
      if (fromCache) {
        const meta = await cache.getFolderMeta(target)
        const stored = Number(meta?.uidValidity ?? 0)
        if (!meta || stored === 0 || stored === open.uidValidity) {
          backgroundSync(target)
          cache.markFolderSyncedThisSession(target)
          return
        }
        console.log(`[Mail] UID validity of ${target} changed; clearing its cache`)
        await cache.clearFolderCache(target)
        t.setShownList([])
      }
      t.cacheMode.value = false
      const list = t.shownList()
      if (force && !switching && list.length > 0) {
        t.totalEmailCount.value = list.length
      } else if (force || switching || list.length === 0) {
        const rows = await sourceFor(target).list(target, 0, FIRST_PAGE)
        if (t.currentFolder.value === target) t.setShownList(rows)
        // A short first page is the whole folder, whatever count the server gave.
        t.totalEmailCount.value = rows.length < FIRST_PAGE ? rows.length : open.messageCount
      }
      if (cache.isCacheReady()) {
        backgroundSync(target)
        const meta = await cache.getFolderMeta(target)
        await cache.setFolderMeta(target, {
          uidValidity: open.uidValidity,
          messageCount: t.shownList().length,
          lastSync: Date.now(),
          syncID: open.syncID ?? meta?.syncID ?? '0',
          clientID: getClientID(),
        })
        cache.markFolderSyncedThisSession(target)
      }
    } catch (err) {
      const text = messageOf(err, 'Failed to load emails')
      // A folder that could not be opened must not go on showing the folder before it.
      if (switching && !fromCache && t.currentFolder.value === target) {
        t.setShownList([])
        t.totalEmailCount.value = 0
      }
      if (isKind(err, 'encryptedMailbox')) t.encryptedMailboxError.value = true
      else if (isKind(err, 'unknownSyncId')) {
        const meta = await cache.getFolderMeta(target)
        if (meta) await cache.setFolderMeta(target, { ...meta, syncID: '0' })
        setTimeout(() => void this.load(target), 0)
      } else t.error.value = text
    } finally {
      t.loading.value = false
      t.release('temporary')
    }
  }
}
