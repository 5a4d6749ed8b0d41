// The mail store: the server folder tree, the shown folder's messages, selection, the opened
// message, live changes in batches, and every mail action routed to the server or the native
// IMAP side by the folder's path.
import { defineStore } from 'pinia'
import { ownStoreState } from './storeOwners'
import { computed, ref, shallowRef, type Ref } from 'vue'
import { appConfirm } from '@/stores/confirm'
import { registerNotifyMailTarget } from '@/services/notify/notifyTargets'
import { isDesktopHost } from '@/bridge/native'
import * as imap from '@/bridge/imap'
import {
  buildThreads,
  cacheGetEmailCount,
  isEngineReady,
  removeEmailFromThread,
  type ConversationThread,
} from '@/engine/facade'
import { currentVEXMOClient, type ElementObject } from '@/protocol/client'
import * as cache from '@/services/mail/cache/mailCache'
import {
  closeFolder,
  getFolderInfo,
  openFolderWithMeta,
  pathOfHandle,
  clearFolderCache as clearHandleCache,
} from '@/services/mail/folderHandles'
import { isImapPath, isLocalPath, isServerPath, parseImapPath } from '@/services/mail/folderPaths'
import { imapContent } from '@/services/mail/imapRecords'
import { removeFromLocalIndexBatch, updateFlagsInLocalIndex } from '@/services/mail/localIndexLink'
import { getMailboxes } from '@/services/mail/mailboxTree'
import { sentPath, trashPath } from '@/services/mail/mailPrefs'
import * as ops from '@/services/mail/messageOps'
import { getEmail, getEmails } from '@/services/mail/reading'
import { toSummary } from '@/services/mail/summaries'
import { fetchChanges } from '@/services/mail/sync/catchUp'
import { getClientID } from '@/services/mail/sync/clientId'
import { requestMailSyncForFolder } from '@/services/mail/sync/hubSync'
import { deleteUids } from '@/services/mail/sync/mailSyncRows'
import { isBulkOperationActive } from '@/services/mail/sync/bulkGate'
import { syncSingleFolder } from '@/services/mail/sync/offlineSync'
import { markSessionKicked } from '@/services/mail/upkeep/liveEnrichment'
import { dbRefreshEmailInUI, dbUpdateFlags } from '@/services/mail/upkeep/cacheDbFlags'
import {
  flagState,
  labelsOf,
  type MailContent,
  type MailFolder,
  type MailMessage,
} from '@/services/mail/types'
import { field, messageOf } from '@/services/mail/wire'
import { isKind, logFailure } from '@/bridge/failure'
import { deleteText, markReadText, markUnreadText, moveText } from './mail/confirmTexts'
import { applyBatch, type LiveUpdate, type PendingSwap } from './mail/liveQueue'
import { raiseNewMailNotice } from './mail/newMailNotice'
import { LiveSyncGuard } from './mail/syncGuard'

export type { LiveUpdate } from './mail/liveQueue'

export interface InboundEntry {
  uid: string
  folder: string
  from: string
  fromName: string
  fromEmail: string
  subject: string
  ts: number
}

/** What the search module lends the store while a search is active. */
export interface SearchSource {
  active: Ref<boolean>
  results: Ref<MailMessage[]>
  contentOf: (folder: string, uid: string) => MailContent | undefined
  storeContent: (folder: string, uid: string, content: MailContent) => void
}

const FIRST_PAGE = 50
const FILL_SLICE = 10000
const LOAD_MORE_DELAY_MS = 300
const LOAD_MORE_PAGE = 50
const FEED_LIMIT = 200
const LOGIN_SYNC_WORKERS = 8
// The store goes on without the mail cache and the sync rows: their failed writes are logged only.
const cacheWriteFailed = logFailure('[Mail] cache write failed:')
const syncRowsWriteFailed = logFailure('[Mail] sync rows write failed:')
// An account whose trash cannot be resolved counts as one without a trash.
const noTrash = logFailure('[Mail] trash lookup failed:', null)

const nextFrame = (fn: () => void): void => {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => fn())
  else setTimeout(fn, 16)
}

function splitFrom(from: string): { name: string; email: string } {
  const m = /^\s*"?([^"<]*?)"?\s*<([^>]+)>\s*$/.exec(from)
  return m
    ? { name: (m[1] ?? '').trim(), email: (m[2] ?? '').trim() }
    : { name: '', email: from.trim() }
}

export const useMailStore = defineStore('mail', () => {
  const mailboxes = ref<MailFolder[]>([])
  const currentFolder = ref('INBOX')
  const zqkEmails = shallowRef<MailMessage[]>([])
  const selectedIds = ref(new Set<string>())
  const selectedEmailUid = ref<string | null>(null)
  const selectedEmailFolder = ref<string | null>(null)
  const selectionEpoch = ref(0)
  const hoveredEmailUid = ref<string | null>(null)
  const loading = ref(false)
  const error = ref<string | null>(null)
  const syncStatus = ref<'idle' | 'syncing' | 'done' | 'error'>('idle')
  const encryptedMailboxError = ref(false)
  const cacheMode = ref(false)
  const cachedEmailCount = ref(0)
  const totalEmailCount = ref(0)
  const conversationMode = ref(false)
  const conversationThreads = shallowRef<ConversationThread[]>([])
  const selectedThreadId = ref<string | null>(null)
  const threadEmailContents = ref<Record<string, MailMessage>>({})
  const zqkInboundFeed = shallowRef<InboundEntry[]>([])
  const zqkInboundFeedTick = ref(0)
  const bulkConfirmSuppressed = ref(false)

  // Sources lent by other stores
  const imapSource = shallowRef<{ emails: Ref<MailMessage[]>; isImapMode: Ref<boolean> } | null>(
    null,
  )
  const searchSource = shallowRef<SearchSource | null>(null)
  const searchActive = computed(() => searchSource.value?.active.value ?? false)
  const searchResults = (): MailMessage[] => searchSource.value?.results.value ?? []

  // Internal state
  const uidIndex = new Map<string, number>()
  const queues = new Map<string, LiveUpdate[]>()
  let flushScheduled = false
  const swaps = new Map<string, Map<string, PendingSwap>>()
  const tombstones = new Map<string, Set<string>>()
  const seenOnce = new Set<string>()
  const activeFolders = new Set<string>()
  const knownMailboxes = new Set<string>()
  const contentLoads = new Map<string, Promise<void>>()
  let sentEmails: MailMessage[] | null = null
  let loadRunning: string | null = null
  let loadNext: { folder: string; force: boolean } | null = null
  let loadMorePending = false
  let loginSyncRun: Promise<void> | null = null
  const catchUps = new Map<string, Promise<void>>()
  let asyncHandlersOff: (() => void)[] = []

  function rebuildIndex(): void {
    uidIndex.clear()
    zqkEmails.value.forEach((m, i) => uidIndex.set(m.uid, i))
  }

  function setList(list: MailMessage[]): void {
    zqkEmails.value = list
    rebuildIndex()
    if (conversationMode.value) rebuildThreads()
  }

  /** Rows that leave the list leave the folder's count too, so that "Load more" offers only what
   * the folder still holds. */
  function dropFromList(list: MailMessage[]): void {
    const gone = zqkEmails.value.length - list.length
    totalEmailCount.value = Math.max(list.length, totalEmailCount.value - gone)
    setList(list)
  }

  const emails = computed<MailMessage[]>({
    get: () =>
      imapSource.value?.isImapMode.value ? imapSource.value.emails.value : zqkEmails.value,
    set: (list) => setList(list),
  })

  const selectedEmails = computed(() => emails.value.filter((m) => selectedIds.value.has(m.uid)))
  const selectedEmail = computed<MailMessage | null>(() => {
    const uid = selectedEmailUid.value
    if (uid === null) return null
    if (searchActive.value && searchSource.value) {
      const hit = searchResults().find(
        (r) =>
          r.uid === uid && (!selectedEmailFolder.value || r.folder === selectedEmailFolder.value),
      )
      if (hit) {
        const content = searchSource.value.contentOf(hit.folder, uid)
        return { attachments: [], preview: '', ...hit, ...(content ?? {}) }
      }
    }
    return emails.value.find((m) => m.uid === uid) ?? null
  })
  const unreadCount = computed(() => emails.value.filter((m) => !m.read).length)

  function findNode(path: string, nodes: MailFolder[] = mailboxes.value): MailFolder | null {
    for (const n of nodes) {
      if (n.path === path) return n
      const inner = findNode(path, n.children)
      if (inner) return inner
    }
    return null
  }
  const currentMailbox = computed(() => findNode(currentFolder.value))
  const selectedThread = computed(
    () => conversationThreads.value.find((t) => threadIdOf(t) === selectedThreadId.value) ?? null,
  )
  const threadIdOf = (t: ConversationThread): string => (t as unknown as { id: string }).id

  const findMailboxCount = (path: string): number => findNode(path)?.messages ?? 0

  /** Changes a folder's unseen counter by the reads of this session, which the server announces
   * to the user's other sessions only. */
  function shiftUnseen(changes: Map<string, number>): void {
    let changed = false
    for (const [folder, delta] of changes) {
      const node = findNode(folder)
      if (!node || delta === 0) continue
      node.unseen = Math.max(0, node.unseen + delta)
      changed = true
    }
    if (changed) mailboxes.value = [...mailboxes.value]
  }

  /** Per server folder, how many of the messages are listed with `read` equal to `read`. */
  function countRead(byFolder: Map<string, string[]>, read: boolean): Map<string, number> {
    const counts = new Map<string, number>()
    for (const [folder, uids] of byFolder) {
      if (!isServerPath(folder)) continue
      counts.set(folder, uids.filter((uid) => messageIn(folder, uid)?.read === read).length)
    }
    return counts
  }
  const negated = (m: Map<string, number>) => new Map([...m].map(([k, v]) => [k, -v]))

  // Live updates

  function flush(): void {
    flushScheduled = false
    const started = performance.now()
    const pending = [...queues.entries()]
    queues.clear()
    let added = 0
    let removed = 0
    let changed = 0
    for (const [folder, updates] of pending) {
      let treeChanged = false
      for (const u of updates) {
        if (u.mode !== 'counter') continue
        const node = findNode(folder)
        if (!node) continue
        if (u.messageCount !== undefined) node.messages = u.messageCount
        if (u.unseenCount !== undefined) node.unseen = u.unseenCount
        treeChanged = true
      }
      if (treeChanged) mailboxes.value = [...mailboxes.value]
      if (folder !== currentFolder.value) continue
      const rows = updates.filter((u) => u.mode !== 'counter')
      if (rows.length === 0) continue
      const folderSwaps = swaps.get(folder) ?? new Map<string, PendingSwap>()
      const result = applyBatch(zqkEmails.value, rows, folderSwaps)
      for (const w of result.contentWrites) {
        cache.cacheEmailContent(folder, w.uid, w.content).catch(cacheWriteFailed)
      }
      if (result.list !== zqkEmails.value) setList(result.list)
      added += result.added
      removed += result.removed
      changed += result.changed
    }
    if (added || removed || changed) {
      console.log(
        `[Mail] live batch added=${added} removed=${removed} changed=${changed} ` +
          `rows=${zqkEmails.value.length} ${Math.round(performance.now() - started)}ms`,
      )
    }
  }

  function applyMailboxUpdate(folder: string, update: LiveUpdate): void {
    const server = isServerPath(folder)
    if (update.mode === 'added' && server) {
      cache.cacheEmails(folder, [update.email]).catch(cacheWriteFailed)
    } else if (update.mode === 'removed') {
      if (!isImapPath(folder)) deleteUids(folder, [update.uid]).catch(syncRowsWriteFailed)
      if (server) cache.removeCachedEmail(folder, update.uid).catch(cacheWriteFailed)
    } else if (update.mode === 'updated' && server) {
      cache.updateCachedEmail(folder, update.uid, { flags: update.flags }).catch(cacheWriteFailed)
    }
    const queue = queues.get(folder) ?? []
    queue.push(update)
    queues.set(folder, queue)
    if (!flushScheduled) {
      flushScheduled = true
      nextFrame(flush)
    }
  }

  function pruneFolderUidsLocal(folder: string, uids: string[]): void {
    if (!isServerPath(folder)) return
    const set = tombstones.get(folder) ?? new Set<string>()
    for (const uid of uids) {
      set.add(uid)
      applyMailboxUpdate(folder, { mode: 'removed', uid })
    }
    tombstones.set(folder, set)
    void removeFromLocalIndexBatch(folder, uids)
  }

  function registerPendingUidSwap(
    folder: string,
    oldUid: string,
    newUid: string,
    info: { fromFolder: string; body?: MailContent },
  ): void {
    const map = swaps.get(folder) ?? new Map<string, PendingSwap>()
    map.set(newUid, {
      oldUid,
      fromFolder: info.fromFolder,
      ...(info.body ? { body: info.body } : {}),
    })
    swaps.set(folder, map)
  }

  function pushInbound(message: MailMessage): void {
    const { name, email } = splitFrom(message.from)
    const entry: InboundEntry = {
      uid: message.uid,
      folder: message.folder,
      from: message.from,
      fromName: name,
      fromEmail: email,
      subject: message.subject,
      ts: Date.now(),
    }
    zqkInboundFeed.value = [...zqkInboundFeed.value, entry].slice(-FEED_LIMIT)
    zqkInboundFeedTick.value += 1
  }

  function arrival(message: MailMessage): void {
    raiseNewMailNotice(message, knownMailboxes)
    if (activeFolders.has(message.folder)) pushInbound(message)
  }

  // The live-sync guard of the shown folder

  async function liveSync(): Promise<void> {
    const folder = currentFolder.value
    const info = getFolderInfo(folder)
    if (!isServerPath(folder)) return
    if (!info) {
      console.warn('[Mail] live sync skipped: folder not open', folder)
      return
    }
    const { data } = await currentVEXMOClient()!.request('folderSync', {
      folder: info.handle,
      limit: 300,
    })
    for (const row of data) {
      if (row._tagName !== 'folderReport') continue
      const uid = field(row, 'UID')
      if (!uid) continue
      const mode = String(row.mode ?? '')
      if (
        mode === 'added' ||
        ((mode === 'updated' || mode === 'attrsUpdated' || mode === 'attrUpdated') &&
          !uidIndex.has(uid) &&
          field(row, 'Subject') !== undefined)
      ) {
        const summary = toSummary(row, folder)
        if (!summary || uidIndex.has(uid)) continue
        applyMailboxUpdate(folder, { mode: 'added', uid, email: summary })
        arrival(summary)
      } else if (mode === 'updated' || mode === 'attrsUpdated' || mode === 'attrUpdated') {
        applyMailboxUpdate(folder, { mode: 'updated', uid, flags: flagsOf(row) })
      } else if (mode === 'removed') {
        applyMailboxUpdate(folder, { mode: 'removed', uid })
      }
    }
  }
  const guard = new LiveSyncGuard(liveSync)

  function flagsOf(row: ElementObject): string[] {
    return (field(row, 'FLAGS') ?? field(row, 'flags') ?? '')
      .replace(/[()]/g, '')
      .split(',')
      .map((f) => f.trim())
      .filter((f) => f && !f.startsWith('-'))
  }

  // Folder tree

  async function loadMailboxes(): Promise<void> {
    loading.value = true
    try {
      mailboxes.value = await getMailboxes()
      for (const path of knownReports.keys()) {
        const r = knownReports.get(path)!
        if (r.messageCount > 0) {
          applyMailboxUpdate(path, {
            mode: 'counter',
            messageCount: r.messageCount,
            unseenCount: r.unseenCount,
          })
        }
      }
    } catch (err) {
      error.value = messageOf(err, 'Failed to load mailboxes')
    } finally {
      loading.value = false
    }
  }
  const knownReports = new Map<string, { messageCount: number; unseenCount: number }>()

  // Loading a folder

  function withoutTombstones(folder: string, rows: MailMessage[]): MailMessage[] {
    const dead = tombstones.get(folder)
    const kept = rows.filter((r) => r.uid !== '' && !dead?.has(r.uid))
    if (kept.length !== rows.length) {
      console.log(`[Mail] dropped ${rows.length - kept.length} cached rows of ${folder}`)
    }
    return kept
  }

  function backgroundSync(folder: string): void {
    syncSingleFolder(folder).catch((err: unknown) =>
      console.warn('[Mail] background sync failed:', folder, messageOf(err, '')),
    )
  }

  /** Appends the rest of a cached folder in slices, each on a turn of its own, so that a large
   * folder never holds the page; stops when the folder is left. */
  function fillFromCache(folder: string, from: number): void {
    const step = (offset: number) =>
      setTimeout(() => {
        void cache.getCachedEmails(folder, FILL_SLICE, offset).then((slice) => {
          if (currentFolder.value !== folder || !cacheMode.value || slice.length === 0) return
          const known = new Set(zqkEmails.value.map((m) => m.uid))
          const extra = withoutTombstones(folder, slice).filter((r) => !known.has(r.uid))
          if (extra.length > 0) setList([...zqkEmails.value, ...extra])
          if (slice.length === FILL_SLICE) step(offset + FILL_SLICE)
        })
      }, 0)
    step(from)
  }

  async function doLoad(target: string, force: boolean): Promise<void> {
    const switching = target !== currentFolder.value
    // errors ignored: the folder is opened afresh below either way
    if (switching || force) await closeFolder(target).catch(() => undefined)
    currentFolder.value = target
    knownMailboxes.add(target)
    requestMailSyncForFolder(target)
    loading.value = true
    error.value = null
    encryptedMailboxError.value = false
    selectedIds.value = new Set()
    guard.hold('temporary')
    let fromCache = false
    try {
      if (!force && cache.isCacheReady() && (await cache.getCachedEmailCount(target)) > 0) {
        const first = withoutTombstones(target, await cache.getCachedEmails(target, FIRST_PAGE))
        if (first.length > 0 && currentFolder.value === target) {
          fromCache = true
          setList(first)
          cacheMode.value = true
          const total = await cache.getCachedEmailCount(target)
          cachedEmailCount.value = total
          totalEmailCount.value = total
          loading.value = false
          fillFromCache(target, first.length)
        }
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
        setList([])
      }
      cacheMode.value = false
      const list = zqkEmails.value
      if (force && !switching && list.length > 0) {
        totalEmailCount.value = list.length
      } else if (force || switching || list.length === 0) {
        const rows = await getEmails(target, { from: 0, till: FIRST_PAGE - 1 })
        if (currentFolder.value === target) setList(rows)
        // A short first page is the whole folder, whatever count the server gave.
        totalEmailCount.value = rows.length < FIRST_PAGE ? rows.length : open.messageCount
      }
      if (cache.isCacheReady()) {
        backgroundSync(target)
        const meta = await cache.getFolderMeta(target)
        await cache.setFolderMeta(target, {
          uidValidity: open.uidValidity,
          messageCount: zqkEmails.value.length,
          lastSync: Date.now(),
          syncID: open.syncID ?? meta?.syncID ?? '0',
          clientID: getClientID(),
        })
        cache.markFolderSyncedThisSession(target)
      }
    } catch (err) {
      const text = messageOf(err, 'Failed to load emails')
      // A folder that could not be opened must not go on showing the folder before it.
      if (switching && !fromCache && currentFolder.value === target) {
        setList([])
        totalEmailCount.value = 0
      }
      if (isKind(err, 'encryptedMailbox')) encryptedMailboxError.value = true
      else if (isKind(err, 'unknownSyncId')) {
        const meta = await cache.getFolderMeta(target)
        if (meta) await cache.setFolderMeta(target, { ...meta, syncID: '0' })
        setTimeout(() => void loadEmails(target), 0)
      } else error.value = text
    } finally {
      loading.value = false
      guard.release('temporary')
    }
  }

  /** Loads a server folder. A call for another folder while one loads runs afterwards (the
   * latest wins); calls for the folder already loading are dropped. */
  async function loadEmails(folder?: string, force = false): Promise<void> {
    const target = folder ?? currentFolder.value
    if (isImapPath(target) || isLocalPath(target) || target.startsWith('$')) return
    if (loadRunning !== null) {
      if (target !== loadRunning) loadNext = { folder: target, force }
      return
    }
    loadRunning = target
    try {
      await doLoad(target, force)
    } finally {
      loadRunning = null
      const next = loadNext
      loadNext = null
      if (next) await loadEmails(next.folder, next.force)
    }
  }

  async function loadMore(): Promise<void> {
    const folder = currentFolder.value
    if (!isServerPath(folder) || cacheMode.value || loading.value || loadMorePending) return
    loadMorePending = true
    try {
      await new Promise((r) => setTimeout(r, LOAD_MORE_DELAY_MS))
      const from = zqkEmails.value.length
      const rows = await getEmails(folder, { from, till: from + LOAD_MORE_PAGE - 1 })
      if (currentFolder.value !== folder) return
      const known = new Set(zqkEmails.value.map((m) => m.uid))
      const added = rows.filter((r) => !known.has(r.uid))
      setList([...zqkEmails.value, ...added])
      if (rows.length < LOAD_MORE_PAGE || added.length === 0)
        totalEmailCount.value = zqkEmails.value.length
    } catch (err) {
      error.value = messageOf(err, 'Failed to load more')
    } finally {
      loadMorePending = false
    }
  }

  // Selection

  function toggleSelect(uid: string): void {
    const next = new Set(selectedIds.value)
    if (next.has(uid)) next.delete(uid)
    else next.add(uid)
    selectedIds.value = next
  }
  const selectAll = () => (selectedIds.value = new Set(emails.value.map((m) => m.uid)))
  const setSelected = (uids: string[]) => (selectedIds.value = new Set(uids))
  const deselectAll = () => (selectedIds.value = new Set())

  function getSelectedByFolder(): Map<string, string[]> {
    const out = new Map<string, string[]>()
    if (searchActive.value) {
      for (const r of searchResults()) {
        if (!selectedIds.value.has(r.uid)) continue
        out.set(r.folder, [...(out.get(r.folder) ?? []), r.uid])
      }
      return out
    }
    if (selectedIds.value.size > 0) out.set(currentFolder.value, [...selectedIds.value])
    return out
  }

  function selectEmail(uid: string | null, folder?: string): void {
    selectedEmailUid.value = uid
    selectedEmailFolder.value = folder ?? (uid === null ? null : currentFolder.value)
    selectionEpoch.value += 1
  }

  // Opening a message

  function mergeIntoList(uid: string, content: Partial<MailMessage>): void {
    const at = uidIndex.get(uid)
    if (at === undefined) return
    const list = [...zqkEmails.value]
    const old = list[at] as MailMessage
    const merged = { ...old, ...content }
    // A message without a Date header keeps its arrival time and with it its place.
    if (Number.isNaN(Date.parse(merged.date))) merged.date = old.date
    list[at] = merged
    zqkEmails.value = list
  }

  async function loadContentOnce(folder: string, uid: string): Promise<void> {
    try {
      const imapPath = parseImapPath(folder)
      if (imapPath) {
        const detail = await imap.getMessage(imapPath.accountId, imapPath.mailbox, uid)
        const content = imapContent(detail)
        if (searchActive.value && searchSource.value) {
          searchSource.value.storeContent(folder, uid, content)
        } else if (selectedEmailUid.value === uid && imapSource.value) {
          const list = imapSource.value.emails.value
          const at = list.findIndex((m) => m.uid === uid)
          if (at >= 0) {
            const old = list[at] as MailMessage
            const flags = old.flags.includes('Seen') ? old.flags : [...old.flags, 'Seen']
            const next = [...list]
            next[at] = { ...old, ...content, read: true, flags }
            imapSource.value.emails.value = next
          }
        }
        return
      }
      const online = typeof navigator === 'undefined' || navigator.onLine !== false
      if (isDesktopHost() && cache.isCacheReady()) {
        const cached = await cache.getCachedEmailContent(folder, uid)
        if (cached) {
          mergeIntoList(uid, cached)
          if (!online) return
        }
        if (!online && !cached) {
          error.value = 'Email content not available offline'
          return
        }
      } else if (!online) {
        error.value = 'Email content not available offline'
        return
      }
      const message = await getEmail(folder, uid)
      if (searchActive.value && searchSource.value)
        searchSource.value.storeContent(folder, uid, message)
      if (folder === currentFolder.value) mergeIntoList(uid, message)
      cache.cacheEmailContent(folder, uid, message).catch(cacheWriteFailed)
    } catch (err) {
      error.value = messageOf(err, 'Failed to load email')
      if (isServerPath(folder)) {
        const client = currentVEXMOClient()
        if (client?.isAsyncPollStuck()) client.kickAsyncPoll()
        console.warn('[Mail] heartbeat kick: loadEmailContent failed')
      }
    }
  }

  function loadEmailContent(folder: string, uid: string): Promise<void> {
    const key = `${folder}\u0000${uid}`
    let run = contentLoads.get(key)
    if (!run) {
      run = loadContentOnce(folder, uid).finally(() => contentLoads.delete(key))
      contentLoads.set(key, run)
    }
    return run
  }

  // Optimistic changes, undone on failure

  interface Snapshot {
    list: MailMessage[]
    total: number
    imapList: MailMessage[] | null
    search: MailMessage[] | null
  }
  function snapshot(): Snapshot {
    return {
      list: zqkEmails.value,
      total: totalEmailCount.value,
      imapList: imapSource.value ? imapSource.value.emails.value : null,
      search: searchSource.value ? searchSource.value.results.value : null,
    }
  }
  function restore(s: Snapshot): void {
    setList(s.list)
    totalEmailCount.value = s.total
    if (imapSource.value && s.imapList) imapSource.value.emails.value = s.imapList
    if (searchSource.value && s.search) searchSource.value.results.value = s.search
  }

  /** Changes the messages named by folder and UID in every list they show in. */
  function changeMessages(
    byFolder: Map<string, string[]>,
    change: (m: MailMessage) => MailMessage,
  ): void {
    const hit = (m: MailMessage) => byFolder.get(m.folder)?.includes(m.uid) ?? false
    setList(zqkEmails.value.map((m) => (hit(m) ? change(m) : m)))
    if (imapSource.value)
      imapSource.value.emails.value = imapSource.value.emails.value.map((m) =>
        hit(m) ? change(m) : m,
      )
    if (searchSource.value)
      searchSource.value.results.value = searchSource.value.results.value.map((m) =>
        hit(m) ? change(m) : m,
      )
  }

  function dropMessages(byFolder: Map<string, string[]>): void {
    const hit = (m: MailMessage) => byFolder.get(m.folder)?.includes(m.uid) ?? false
    const inCurrent = new Set(byFolder.get(currentFolder.value) ?? [])
    dropFromList(zqkEmails.value.filter((m) => !hit(m) && !inCurrent.has(m.uid)))
    if (imapSource.value)
      imapSource.value.emails.value = imapSource.value.emails.value.filter((m) => !hit(m))
    if (searchSource.value)
      searchSource.value.results.value = searchSource.value.results.value.filter((m) => !hit(m))
    if (
      selectedEmailUid.value &&
      hit({
        uid: selectedEmailUid.value,
        folder: selectedEmailFolder.value ?? currentFolder.value,
      } as MailMessage)
    ) {
      selectEmail(null)
    }
  }

  const countOf = (byFolder: Map<string, string[]>) =>
    [...byFolder.values()].reduce((n, uids) => n + uids.length, 0)

  async function confirmed(count: number, text: string): Promise<boolean> {
    if (count < 2 || bulkConfirmSuppressed.value) return true
    return appConfirm(text)
  }

  function messageIn(folder: string, uid: string): MailMessage | undefined {
    return (
      (folder === currentFolder.value ? zqkEmails.value.find((m) => m.uid === uid) : undefined) ??
      imapSource.value?.emails.value.find((m) => m.uid === uid && m.folder === folder) ??
      searchResults().find((m) => m.uid === uid && m.folder === folder)
    )
  }

  function withFlags(m: MailMessage, flags: string[]): MailMessage {
    return { ...m, flags, ...flagState(flags), labels: labelsOf(flags) }
  }

  async function markSelected(read: boolean): Promise<void> {
    const byFolder = getSelectedByFolder()
    const count = countOf(byFolder)
    if (count === 0) return
    if (!(await confirmed(count, read ? markReadText(count) : markUnreadText(count)))) return
    guard.hold('operation')
    const before = snapshot()
    const newFlags = (m: MailMessage) =>
      read
        ? m.flags.includes('Seen')
          ? m.flags
          : [...m.flags, 'Seen']
        : m.flags.filter((f) => f !== 'Seen')
    // the full flag sets IMAP needs, read before the local change
    const imapGroups: { folder: string; uids: string[]; flags: string[] }[] = []
    for (const [folder, uids] of byFolder) {
      if (!isImapPath(folder)) continue
      const bySet = new Map<string, { uids: string[]; flags: string[] }>()
      for (const uid of uids) {
        const flags = newFlags(messageIn(folder, uid) ?? ({ flags: [] } as unknown as MailMessage))
        const key = [...flags].sort().join('\u0000')
        const group = bySet.get(key) ?? { uids: [], flags }
        group.uids.push(uid)
        bySet.set(key, group)
      }
      for (const g of bySet.values()) imapGroups.push({ folder, ...g })
    }
    // the server folders' unread counters move by the messages whose state changes
    const flipped = countRead(byFolder, !read)
    const unseenShift = read ? negated(flipped) : flipped
    changeMessages(byFolder, (m) => withFlags(m, newFlags(m)))
    shiftUnseen(unseenShift)
    try {
      for (const g of imapGroups) {
        const p = parseImapPath(g.folder)!
        await imap.setFlagsBatch(p.accountId, p.mailbox, g.uids, g.flags)
      }
      for (const [folder, uids] of byFolder) {
        if (isImapPath(folder)) continue
        await (read ? ops.markAsRead(folder, uids) : ops.markAsUnread(folder, uids))
      }
    } catch (err) {
      restore(before)
      shiftUnseen(negated(unseenShift))
      error.value = read ? 'Failed to mark as read' : 'Failed to mark as unread'
      console.warn('[Mail] mark failed:', messageOf(err, ''))
    } finally {
      guard.release('operation')
    }
  }
  const markSelectedAsRead = () => markSelected(true)
  const markSelectedAsUnread = () => markSelected(false)

  async function deleteTextFor(byFolder: Map<string, string[]>): Promise<string> {
    const folders = [...byFolder.keys()]
    const count = countOf(byFolder)
    const imapFolders = folders.filter(isImapPath)
    const allImap = imapFolders.length === folders.length
    const trashes: (string | null)[] = []
    let allInImapTrash = allImap
    if (allImap) {
      const byAccount = new Map<string, string | null>()
      for (const f of imapFolders) {
        const p = parseImapPath(f)!
        if (!byAccount.has(p.accountId)) {
          byAccount.set(p.accountId, await imap.resolveTrashFolder(p.accountId).catch(noTrash))
        }
        const trash = byAccount.get(p.accountId) ?? null
        if (!trash || trash.toLowerCase() !== p.mailbox.toLowerCase()) allInImapTrash = false
      }
      trashes.push(...byAccount.values())
    }
    return deleteText({
      count,
      allImap,
      mixed: imapFolders.length > 0 && !allImap,
      imapTrashes: trashes,
      allInImapTrash,
      allInServerTrash: folders.every((f) => f === trashPath()),
      serverTrash: trashPath(),
    })
  }

  async function deleteInFolder(folder: string, uids: string[]): Promise<void> {
    const p = parseImapPath(folder)
    if (p) {
      await imap.deleteMessagesBatch(p.accountId, p.mailbox, uids)
      return
    }
    await ops.deleteEmails(folder, uids)
    for (const uid of uids) cache.removeCachedEmail(folder, uid).catch(cacheWriteFailed)
    void removeFromLocalIndexBatch(folder, uids)
  }

  async function deleteSelected(): Promise<void> {
    const byFolder = getSelectedByFolder()
    const count = countOf(byFolder)
    if (count === 0) return
    if (count >= 2 && !bulkConfirmSuppressed.value) {
      if (!(await appConfirm(await deleteTextFor(byFolder)))) return
    }
    guard.hold('operation')
    const before = snapshot()
    const unread = countRead(byFolder, false)
    dropMessages(byFolder)
    deselectAll()
    shiftUnseen(negated(unread))
    try {
      for (const [folder, uids] of byFolder) await deleteInFolder(folder, uids)
    } catch (err) {
      restore(before)
      shiftUnseen(unread)
      error.value = 'Failed to delete'
      console.warn('[Mail] delete failed:', messageOf(err, ''))
    } finally {
      guard.release('operation')
    }
  }

  async function deleteEmails(uids: string[], folder = currentFolder.value): Promise<void> {
    const byFolder = new Map([[folder, uids]])
    const removedRows = zqkEmails.value.filter((m) => uids.includes(m.uid))
    const unread = countRead(byFolder, false)
    dropMessages(byFolder)
    shiftUnseen(negated(unread))
    if (isServerPath(folder) && conversationMode.value) {
      let threads = conversationThreads.value
      for (const uid of uids) threads = removeEmailFromThread(threads, uid, folder)
      conversationThreads.value = threads
      if (!threads.some((t) => threadIdOf(t) === selectedThreadId.value))
        selectedThreadId.value = null
    }
    try {
      await deleteInFolder(folder, uids)
    } catch (err) {
      if (folder === currentFolder.value) setList([...removedRows, ...zqkEmails.value])
      shiftUnseen(unread)
      error.value = 'Failed to delete'
      console.warn('[Mail] delete failed:', messageOf(err, ''))
    }
  }

  async function moveSelected(target: string): Promise<void> {
    const byFolder = getSelectedByFolder()
    const count = countOf(byFolder)
    if (count === 0) return
    if (!(await confirmed(count, moveText(count, target)))) return
    guard.hold('operation')
    const before = snapshot()
    dropMessages(byFolder)
    try {
      for (const [folder, uids] of byFolder) {
        const p = parseImapPath(folder)
        if (p) await imap.moveMessagesBatch(p.accountId, p.mailbox, uids, target)
        else {
          await ops.moveEmails(folder, target, uids)
          for (const uid of uids) cache.removeCachedEmail(folder, uid).catch(cacheWriteFailed)
          void removeFromLocalIndexBatch(folder, uids)
        }
      }
      deselectAll()
      requestMailSyncForFolder(target)
    } catch (err) {
      restore(before)
      error.value = 'Failed to move'
      console.warn('[Mail] move failed:', messageOf(err, ''))
    } finally {
      guard.release('operation')
    }
  }

  async function toggleFlagged(folder: string, uid: string): Promise<boolean> {
    const message = messageIn(folder, uid)
    if (!message) return false
    const on = !message.flags.includes('Flagged')
    const flags = on ? [...message.flags, 'Flagged'] : message.flags.filter((f) => f !== 'Flagged')
    const before = snapshot()
    const byFolder = new Map([[folder, [uid]]])
    changeMessages(byFolder, (m) => withFlags(m, flags))
    try {
      const p = parseImapPath(folder)
      if (p) {
        await imap.setFlags(p.accountId, p.mailbox, uid, flags)
        return true
      }
      if (!(await ops.setMessageFlagged(folder, uid, on))) {
        restore(before)
        return false
      }
      if (cache.isCacheReady()) {
        await dbUpdateFlags(folder, uid, flags)
        await dbRefreshEmailInUI(folder, uid, zqkEmails.value, searchResults())
        cache.updateCachedEmail(folder, uid, { flags }).catch(cacheWriteFailed)
      }
      return true
    } catch (err) {
      restore(before)
      error.value = 'Failed to toggle flag'
      console.warn('[Mail] flag failed:', messageOf(err, ''))
      return false
    }
  }

  async function toggleLabel(folder: string, uid: string, flag: string): Promise<boolean> {
    const message = messageIn(folder, uid)
    if (!message || !isServerPath(folder)) return false
    const remove = message.flags.includes(flag)
    const flags = remove ? message.flags.filter((f) => f !== flag) : [...message.flags, flag]
    const before = snapshot()
    changeMessages(new Map([[folder, [uid]]]), (m) => withFlags(m, flags))
    try {
      if (!(await ops.toggleMessageLabel(folder, uid, flag, remove))) {
        restore(before)
        error.value = 'Failed to toggle label'
        return false
      }
      if (cache.isCacheReady())
        cache.updateCachedEmail(folder, uid, { flags }).catch(cacheWriteFailed)
      return true
    } catch (err) {
      restore(before)
      error.value = 'Failed to toggle label'
      console.warn('[Mail] label failed:', messageOf(err, ''))
      return false
    }
  }

  // Conversation view

  function rebuildThreads(): void {
    if (!isEngineReady()) return
    const extra = sentEmails && sentPath() !== currentFolder.value ? sentEmails : []
    conversationThreads.value = buildThreads([...zqkEmails.value, ...extra])
  }

  async function toggleConversationMode(): Promise<void> {
    conversationMode.value = !conversationMode.value
    selectedThreadId.value = null
    if (!conversationMode.value) {
      conversationThreads.value = []
      return
    }
    if (sentEmails === null) {
      sentEmails = await getEmails(sentPath(), { from: 0, till: 999 }).catch(
        logFailure('[Mail] sent folder load failed:', []),
      )
    }
    rebuildThreads()
  }

  function selectThread(id: string): void {
    selectedThreadId.value = id
    selectEmail(null)
    const thread = selectedThread.value
    const last = thread?.emails[thread.emails.length - 1]
    if (last) void loadThreadEmailContent(last.folder, last.uid)
  }

  async function loadThreadEmailContent(folder: string, uid: string): Promise<void> {
    const key = `${folder}:${uid}`
    if (threadEmailContents.value[key]) return
    const p = parseImapPath(folder)
    const base = [...zqkEmails.value, ...(sentEmails ?? [])].find(
      (m) => m.uid === uid && m.folder === folder,
    )
    const message = p
      ? ({
          ...(base ?? {}),
          ...imapContent(await imap.getMessage(p.accountId, p.mailbox, uid)),
        } as MailMessage)
      : await getEmail(folder, uid)
    threadEmailContents.value = { ...threadEmailContents.value, [key]: message }
  }

  // Catch-up of cached folders

  function allFolders(nodes: MailFolder[] = mailboxes.value): string[] {
    return nodes.flatMap((n) => [
      ...(isServerPath(n.path) ? [n.path] : []),
      ...allFolders(n.children),
    ])
  }

  async function applyChangesToCache(
    folder: string,
    changes: Awaited<ReturnType<typeof fetchChanges>>,
  ) {
    await cache.cacheEmails(folder, changes.added).catch(cacheWriteFailed)
    for (const { uid, flags } of changes.flagUpdates) {
      await cache.updateCachedEmail(folder, uid, { flags }).catch(cacheWriteFailed)
      void updateFlagsInLocalIndex(folder, uid, flags)
    }
    for (const uid of changes.removed)
      await cache.removeCachedEmail(folder, uid).catch(cacheWriteFailed)
    if (changes.removed.length) {
      void removeFromLocalIndexBatch(folder, changes.removed)
      await deleteUids(folder, changes.removed).catch(syncRowsWriteFailed)
    }
  }

  async function storedSyncId(
    folder: string,
  ): Promise<{ syncID: string; meta: cache.StoredFolderMeta | null }> {
    const meta = await cache.getFolderMeta(folder)
    let syncID = meta?.syncID || '0'
    if (syncID !== '0' && isEngineReady() && cacheGetEmailCount(folder) === 0) syncID = '0'
    return { syncID, meta }
  }

  async function storeSynced(
    folder: string,
    syncID: string | null,
    changes: { uidValidity: number; messageCount: number },
    meta: cache.StoredFolderMeta | null,
  ) {
    await cache.setFolderMeta(folder, {
      uidValidity: changes.uidValidity || meta?.uidValidity || 0,
      messageCount: changes.messageCount,
      lastSync: Date.now(),
      syncID: syncID ?? meta?.syncID ?? '0',
      clientID: getClientID(),
    })
  }

  /** The single-folder catch-up: changes applied as live updates; serialized per folder. */
  function catchUpFolder(folder: string): Promise<void> {
    const previous = catchUps.get(folder) ?? Promise.resolve()
    const run = previous.then(async () => {
      const { syncID, meta } = await storedSyncId(folder)
      const changes = await fetchChanges(folder, syncID)
      await applyChangesToCache(folder, changes)
      for (const m of changes.added) {
        applyMailboxUpdate(folder, { mode: 'added', uid: m.uid, email: m })
        arrival(m)
      }
      for (const f of changes.flagUpdates)
        applyMailboxUpdate(folder, { mode: 'updated', uid: f.uid, flags: f.flags })
      for (const uid of changes.removed) applyMailboxUpdate(folder, { mode: 'removed', uid })
      await storeSynced(folder, changes.nextSyncID, changes, meta)
    })
    const settled = run.catch((err: unknown) =>
      console.warn('[Mail] catch-up failed:', folder, messageOf(err, '')),
    )
    catchUps.set(folder, settled)
    return run
  }

  function syncAllCachedFolders(): Promise<void> {
    if (!cache.isCacheReady()) return Promise.resolve()
    loginSyncRun ??= (async () => {
      syncStatus.value = 'syncing'
      const started = Date.now()
      const folders = allFolders().filter((f) => f !== currentFolder.value)
      let total = 0
      let withId = 0
      try {
        const todo = [...folders]
        const worker = async () => {
          for (let folder = todo.shift(); folder !== undefined; folder = todo.shift()) {
            const { syncID, meta } = await storedSyncId(folder)
            if (syncID !== '0') withId += 1
            try {
              const changes = await fetchChanges(folder, syncID)
              await applyChangesToCache(folder, changes)
              total += changes.added.length + changes.removed.length + changes.flagUpdates.length
              await storeSynced(folder, changes.nextSyncID, changes, meta)
              requestMailSyncForFolder(folder)
              markSessionKicked(folder)
            } catch (err) {
              if (isKind(err, 'unknownSyncId')) {
                if (meta) await cache.setFolderMeta(folder, { ...meta, syncID: '0' })
                // catchUpFolder logs its own failure
                setTimeout(() => void catchUpFolder(folder).catch(() => undefined), 0)
              } else console.warn('[Mail] login sync failed:', folder, messageOf(err, ''))
            }
          }
        }
        await Promise.all(Array.from({ length: LOGIN_SYNC_WORKERS }, worker))
        syncStatus.value = 'done'
      } catch (err) {
        syncStatus.value = 'error'
        console.warn('[Mail] login sync failed:', err)
      }
      console.log(
        `[Mail] login sync changes=${total} withSyncId=${withId}/${folders.length} ` +
          `${Date.now() - started}ms concurrency=${LOGIN_SYNC_WORKERS}`,
      )
    })().finally(() => {
      loginSyncRun = null
    })
    return loginSyncRun
  }

  async function syncFolderForSearch(folder: string): Promise<boolean> {
    if (!cache.isCacheReady()) return false
    try {
      let { syncID, meta } = await storedSyncId(folder)
      let more = true
      let last = { uidValidity: 0, messageCount: 0 }
      while (more) {
        const changes = await fetchChanges(folder, syncID)
        await applyChangesToCache(folder, changes)
        if (folder === currentFolder.value) {
          for (const uid of changes.removed) applyMailboxUpdate(folder, { mode: 'removed', uid })
        }
        syncID = changes.nextSyncID ?? syncID
        more = changes.hasMore
        last = changes
      }
      await storeSynced(folder, syncID, last, meta)
      meta = null
      cache.markFolderSyncedThisSession(folder)
      return true
    } catch (err) {
      console.warn('[Mail] syncFolderForSearch failed:', folder, messageOf(err, ''))
      return false
    }
  }

  // Server messages and window events

  function resolveReportFolder(handle: string): string | null {
    if (/^INBOX-(TSCAN|CSCAN)-/.test(handle)) return null
    const path = pathOfHandle(handle)
    if (path) return path
    return handle.startsWith('#') || handle === '' ? null : handle
  }

  function onMailboxModifiedMessage(e: ElementObject): void {
    const folder = field(e, 'mailbox') ?? ''
    if (!isServerPath(folder)) return
    if (seenOnce.has(folder)) activeFolders.add(folder)
    else seenOnce.add(folder)
    const unseen = field(e, 'Unseen') ?? field(e, 'unseen')
    const messages = field(e, 'Messages') ?? field(e, 'messages')
    applyMailboxUpdate(folder, {
      mode: 'counter',
      ...(unseen !== undefined ? { unseenCount: Number(unseen) || 0 } : {}),
      ...(messages !== undefined ? { messageCount: Number(messages) || 0 } : {}),
    })
    if (folder === currentFolder.value && !isBulkOperationActive()) {
      activeFolders.add(folder)
      void guard.syncNow()
    }
  }

  function onFolderReport(e: ElementObject): void {
    const folder = resolveReportFolder(field(e, 'folder') ?? '')
    if (!folder) return
    const mode = String(e.mode ?? '')
    const uid = field(e, 'UID') ?? ''
    const flagChange = mode === 'updated' || mode === 'attrsUpdated' || mode === 'attrUpdated'
    if (flagChange && uid) {
      const flags = flagsOf(e)
      applyMailboxUpdate(folder, { mode: 'updated', uid, flags })
      if (searchSource.value) {
        searchSource.value.results.value = searchSource.value.results.value.map((r) =>
          r.uid === uid && r.folder === folder ? { ...r, flags, ...flagState(flags) } : r,
        )
      }
    } else if (mode === 'notify') {
      activeFolders.add(folder)
      if (folder === currentFolder.value && !isBulkOperationActive()) void guard.syncNow()
    } else if (mode === 'removed' && uid) {
      applyMailboxUpdate(folder, { mode: 'removed', uid })
    } else if (mode === 'added' && uid) {
      const summary = toSummary(e, folder)
      if (!summary) return
      raiseNewMailNotice(summary, knownMailboxes)
      pushInbound(summary)
      applyMailboxUpdate(folder, { mode: 'added', uid, email: summary })
    }
  }

  const windowListeners: [string, (e: Event) => void][] = [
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
        tombstones.delete(d.folder)
        for (const m of d.added ?? [])
          applyMailboxUpdate(d.folder, { mode: 'added', uid: m.uid, email: m })
        for (const uid of d.removed ?? []) applyMailboxUpdate(d.folder, { mode: 'removed', uid })
        for (const f of d.flagUpdates ?? [])
          applyMailboxUpdate(d.folder, { mode: 'updated', uid: f.uid, flags: f.flags })
      },
    ],
    [
      'zelvo:folder-report',
      (e) => {
        const d = (e as CustomEvent<{ folder: string; messageCount: number; unseenCount: number }>)
          .detail
        knownReports.set(d.folder, { messageCount: d.messageCount, unseenCount: d.unseenCount })
        applyMailboxUpdate(d.folder, {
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
        if (isImapPath(d.folder)) return
        if (d.folder === currentFolder.value)
          dropFromList(zqkEmails.value.filter((m) => m.uid !== d.uid))
        if (selectedEmailUid.value === d.uid) selectEmail(null)
      },
    ],
  ]

  function registerAsyncHandlers(): void {
    for (const off of asyncHandlersOff) off()
    const client = currentVEXMOClient()
    asyncHandlersOff = []
    if (client) {
      asyncHandlersOff.push(client.onAsync('mailboxModified', onMailboxModifiedMessage))
      asyncHandlersOff.push(client.onAsync('folderReport', onFolderReport))
    }
    for (const [name, fn] of windowListeners) {
      window.addEventListener(name, fn)
      asyncHandlersOff.push(() => window.removeEventListener(name, fn))
    }
  }

  function registerImapSource(list: Ref<MailMessage[]>, isImapMode: Ref<boolean>): void {
    imapSource.value = { emails: list, isImapMode }
  }

  function registerSearchSource(source: SearchSource | null): void {
    searchSource.value = source
  }

  function $reset(): void {
    for (const off of asyncHandlersOff) off()
    asyncHandlersOff = []
    mailboxes.value = []
    currentFolder.value = 'INBOX'
    setList([])
    selectedIds.value = new Set()
    selectEmail(null)
    selectionEpoch.value = 0
    hoveredEmailUid.value = null
    loading.value = false
    error.value = null
    syncStatus.value = 'idle'
    encryptedMailboxError.value = false
    cacheMode.value = false
    cachedEmailCount.value = 0
    totalEmailCount.value = 0
    conversationMode.value = false
    conversationThreads.value = []
    selectedThreadId.value = null
    threadEmailContents.value = {}
    zqkInboundFeed.value = []
    zqkInboundFeedTick.value = 0
    queues.clear()
    swaps.clear()
    tombstones.clear()
    seenOnce.clear()
    activeFolders.clear()
    knownMailboxes.clear()
    knownReports.clear()
    contentLoads.clear()
    catchUps.clear()
    sentEmails = null
    loadNext = null
    guard.reset()
    cache.clearSessionSyncTracking()
  }

  // A click on a mail notice opens its folder and message through this store.
  registerNotifyMailTarget({
    selectMessage: (folder, uid) => selectEmail(uid, folder),
    setCurrentFolder: (folder) => {
      currentFolder.value = folder
    },
    clearSelection: () => selectEmail(null),
    selectFolder: (folder) => loadEmails(folder),
  })

  return {
    mailboxes,
    currentFolder,
    zqkEmails,
    emails,
    selectedIds,
    selectedEmailUid,
    selectedEmailFolder,
    selectionEpoch,
    hoveredEmailUid,
    loading,
    error,
    syncStatus,
    encryptedMailboxError,
    cacheMode,
    cachedEmailCount,
    totalEmailCount,
    conversationMode,
    conversationThreads,
    selectedThreadId,
    threadEmailContents,
    zqkInboundFeed,
    zqkInboundFeedTick,
    bulkConfirmSuppressed,
    selectedEmails,
    selectedEmail,
    unreadCount,
    currentMailbox,
    selectedThread,
    loadMailboxes,
    loadEmails,
    loadMore,
    toggleSelect,
    selectAll,
    setSelected,
    deselectAll,
    getSelectedByFolder,
    selectEmail,
    loadEmailContent,
    markSelectedAsRead,
    markSelectedAsUnread,
    deleteSelected,
    deleteEmails,
    moveSelected,
    toggleFlagged,
    toggleLabel,
    applyMailboxUpdate,
    pruneFolderUidsLocal,
    registerPendingUidSwap,
    findMailboxCount,
    toggleConversationMode,
    selectThread,
    loadThreadEmailContent,
    rebuildThreads,
    registerAsyncHandlers,
    syncAllCachedFolders,
    syncFolderForSearch,
    registerImapSource,
    registerSearchSource,
    flushNow: flush,
    $reset,
  }
})

ownStoreState('mailStore', useMailStore)
