// The mail store, a facade: the server folder tree, the shown folder's messages, selection, the
// opened message and the conversation view. Every mail action goes to the source of its folder's
// kind (services/mail/sources); live changes, their events and the login sync are the classes of
// services/mail/live and services/mail/sync.
import { defineStore } from 'pinia'
import { ownStoreState } from './storeOwners'
import { computed, ref, shallowRef, type Ref } from 'vue'
import { appConfirm } from '@/stores/confirm'
import { registerNotifyMailTarget } from '@/services/notify/notifyTargets'
import {
  buildThreads,
  isEngineReady,
  removeEmailFromThread,
  type ConversationThread,
} from '@/engine/facade'
import * as cache from '@/services/mail/cache/mailCache'
import { closeFolder, openFolderWithMeta } from '@/services/mail/folderHandles'
import { isImapPath, isLocalPath, isServerPath } from '@/services/mail/folderPaths'
import { removeFromLocalIndexBatch } from '@/services/mail/localIndexLink'
import { getMailboxes } from '@/services/mail/mailboxTree'
import { sentPath } from '@/services/mail/mailPrefs'
import { kickStuckAsyncPoll } from '@/services/mail/session'
import { getClientID } from '@/services/mail/sync/clientId'
import { requestMailSyncForFolder } from '@/services/mail/sync/hubSync'
import { syncSingleFolder } from '@/services/mail/sync/offlineSync'
import { dbRefreshEmailInUI } from '@/services/mail/upkeep/cacheDbFlags'
import {
  flagState,
  labelsOf,
  type MailContent,
  type MailFolder,
  type MailMessage,
} from '@/services/mail/types'
import { messageOf, isKind, logFailure } from '@/bridge/failure'
import { markReadText, markUnreadText, moveText } from '@/services/mail/confirmTexts'
import { deleteConfirmText } from '@/services/mail/deleteSituation'
import type { LiveUpdate } from '@/services/mail/live/liveBatch'
import { LiveQueue } from '@/services/mail/live/liveQueue'
import { withArrival, type InboundEntry } from '@/services/mail/live/inboundFeed'
import { LiveEvents } from '@/services/mail/live/liveEvents'
import type { OpenedContent } from '@/services/mail/sources/mailSource'
import {
  byFolder as groupByFolder,
  readFlags,
  type MessageRef,
} from '@/services/mail/sources/mailSource'
import { ContentOffline } from '@/services/mail/sources/serverSource'
import { sourceFor } from '@/services/mail/sources/sourceFor'
import { LoginSync } from '@/services/mail/sync/loginSync'

export type { LiveUpdate } from '@/services/mail/live/liveBatch'
export type { MessageRef } from '@/services/mail/sources/mailSource'
export type { InboundEntry } from '@/services/mail/live/inboundFeed'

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
  const contentLoads = new Map<string, Promise<void>>()
  let sentEmails: MailMessage[] | null = null
  let loadRunning: string | null = null
  let loadNext: { folder: string; force: boolean } | null = null
  let loadMorePending = false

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

  const live = new LiveQueue({
    shownFolder: () => currentFolder.value,
    shownList: () => zqkEmails.value,
    setShownList: setList,
    setCounters(folder, counts) {
      const node = findNode(folder)
      if (!node) return false
      if (counts.messageCount !== undefined) node.messages = counts.messageCount
      if (counts.unseenCount !== undefined) node.unseen = counts.unseenCount
      return true
    },
    countersChanged: () => (mailboxes.value = [...mailboxes.value]),
  })
  const applyMailboxUpdate = (folder: string, update: LiveUpdate) => live.push(folder, update)

  function pruneFolderUidsLocal(folder: string, uids: string[]): void {
    if (!isServerPath(folder)) return
    live.prune(folder, uids)
    void removeFromLocalIndexBatch(folder, uids)
  }

  const registerPendingUidSwap = (
    folder: string,
    oldUid: string,
    newUid: string,
    info: { fromFolder: string; body?: MailContent },
  ) => live.swaps.register(folder, oldUid, newUid, info)

  function pushInbound(message: MailMessage): void {
    zqkInboundFeed.value = withArrival(zqkInboundFeed.value, message, Date.now())
    zqkInboundFeedTick.value += 1
  }

  const events = new LiveEvents({
    shownFolder: () => currentFolder.value,
    isListed: (uid) => uidIndex.has(uid),
    push: applyMailboxUpdate,
    feed: pushInbound,
    flagsChanged(folder, uid, flags) {
      if (!searchSource.value) return
      searchSource.value.results.value = searchSource.value.results.value.map((r) =>
        r.uid === uid && r.folder === folder ? { ...r, flags, ...flagState(flags) } : r,
      )
    },
    movedAway(folder, uid) {
      if (folder === currentFolder.value) dropFromList(zqkEmails.value.filter((m) => m.uid !== uid))
      if (selectedEmailUid.value === uid) selectEmail(null)
    },
    reported: (folder) => live.tombstones.drop(folder),
  })
  const guard = events.guard
  const arrival = (message: MailMessage) => events.arrival(message)

  // Folder tree

  async function loadMailboxes(): Promise<void> {
    loading.value = true
    try {
      mailboxes.value = await getMailboxes()
      for (const [path, r] of events.reports) {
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

  // Loading a folder

  const withoutTombstones = (folder: string, rows: MailMessage[]) =>
    live.tombstones.filter(folder, rows)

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
    events.knownMailboxes.add(target)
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
        const rows = await sourceFor(target).list(target, 0, FIRST_PAGE)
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
      const rows = await sourceFor(folder).list(folder, from, LOAD_MORE_PAGE)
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

  /** Merges an opened message into the IMAP list's entry, read from then on: the native side
   * sets the flag when it fetches the message. */
  function mergeIntoImapList(uid: string, content: OpenedContent): void {
    if (!imapSource.value) return
    const list = imapSource.value.emails.value
    const at = list.findIndex((m) => m.uid === uid)
    if (at < 0) return
    const old = list[at] as MailMessage
    const next = [...list]
    next[at] = { ...old, ...content, read: true, flags: readFlags(old.flags, true) }
    imapSource.value.emails.value = next
  }

  async function loadContentOnce(folder: string, uid: string): Promise<void> {
    const source = sourceFor(folder)
    try {
      const content = await source.content(folder, uid, (stored) => mergeIntoList(uid, stored))
      if (!content) return
      const search = searchActive.value ? searchSource.value : null
      if (search) search.storeContent(folder, uid, content)
      if (!source.marksReadOnOpen) {
        if (folder === currentFolder.value) mergeIntoList(uid, content)
      } else if (!search && selectedEmailUid.value === uid) mergeIntoImapList(uid, content)
    } catch (err) {
      if (err instanceof ContentOffline) {
        error.value = err.message
        return
      }
      error.value = messageOf(err, 'Failed to load email')
      if (isServerPath(folder)) {
        kickStuckAsyncPoll()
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

  const refsOf = (groups: Map<string, string[]>): MessageRef[] =>
    [...groups].flatMap(([folder, uids]) => uids.map((uid) => ({ folder, uid })))
  const selectedRefs = () => refsOf(getSelectedByFolder())

  /** Takes the UIDs of acted-on messages out of the selection. */
  function unselect(refs: MessageRef[]): void {
    const next = new Set(selectedIds.value)
    for (const r of refs) next.delete(r.uid)
    selectedIds.value = next
  }

  async function setRead(refs: MessageRef[], read: boolean): Promise<void> {
    const count = refs.length
    if (count === 0) return
    if (!(await confirmed(count, read ? markReadText(count) : markUnreadText(count)))) return
    const groups = groupByFolder(refs)
    guard.hold('operation')
    const before = snapshot()
    // the messages as listed before the change, for the sources that set whole flag sets
    const listed = [...groups].map(([folder, uids]) => ({
      folder,
      messages: uids.map(
        (uid) => messageIn(folder, uid) ?? ({ uid, folder, flags: [] } as unknown as MailMessage),
      ),
    }))
    // the server folders' unread counters move by the messages whose state changes
    const flipped = countRead(groups, !read)
    const unseenShift = read ? negated(flipped) : flipped
    changeMessages(groups, (m) => withFlags(m, readFlags(m.flags, read)))
    shiftUnseen(unseenShift)
    try {
      for (const { folder, messages } of listed)
        await sourceFor(folder).setRead(folder, messages, read)
    } catch (err) {
      restore(before)
      shiftUnseen(negated(unseenShift))
      error.value = read ? 'Failed to mark as read' : 'Failed to mark as unread'
      console.warn('[Mail] mark failed:', messageOf(err, ''))
    } finally {
      guard.release('operation')
    }
  }
  const markRead = (refs: MessageRef[]) => setRead(refs, true)
  const markUnread = (refs: MessageRef[]) => setRead(refs, false)
  const markSelectedAsRead = () => markRead(selectedRefs())
  const markSelectedAsUnread = () => markUnread(selectedRefs())

  async function deleteMessages(refs: MessageRef[]): Promise<void> {
    const groups = groupByFolder(refs)
    const count = refs.length
    if (count === 0) return
    if (count >= 2 && !bulkConfirmSuppressed.value) {
      if (!(await appConfirm(await deleteConfirmText(groups)))) return
    }
    guard.hold('operation')
    const before = snapshot()
    const unread = countRead(groups, false)
    dropMessages(groups)
    unselect(refs)
    shiftUnseen(negated(unread))
    try {
      for (const [folder, uids] of groups) await sourceFor(folder).delete(folder, uids)
    } catch (err) {
      restore(before)
      shiftUnseen(unread)
      error.value = 'Failed to delete'
      console.warn('[Mail] delete failed:', messageOf(err, ''))
    } finally {
      guard.release('operation')
    }
  }
  const deleteSelected = () => deleteMessages(selectedRefs())

  async function deleteEmails(uids: string[], folder = currentFolder.value): Promise<void> {
    const groups = new Map([[folder, uids]])
    const removedRows = zqkEmails.value.filter((m) => uids.includes(m.uid))
    const unread = countRead(groups, false)
    dropMessages(groups)
    shiftUnseen(negated(unread))
    if (isServerPath(folder) && conversationMode.value) {
      let threads = conversationThreads.value
      for (const uid of uids) threads = removeEmailFromThread(threads, uid, folder)
      conversationThreads.value = threads
      if (!threads.some((t) => threadIdOf(t) === selectedThreadId.value))
        selectedThreadId.value = null
    }
    try {
      await sourceFor(folder).delete(folder, uids)
    } catch (err) {
      if (folder === currentFolder.value) setList([...removedRows, ...zqkEmails.value])
      shiftUnseen(unread)
      error.value = 'Failed to delete'
      console.warn('[Mail] delete failed:', messageOf(err, ''))
    }
  }

  async function moveMessages(refs: MessageRef[], target: string): Promise<void> {
    const count = refs.length
    if (count === 0) return
    if (!(await confirmed(count, moveText(count, target)))) return
    const groups = groupByFolder(refs)
    guard.hold('operation')
    const before = snapshot()
    dropMessages(groups)
    try {
      for (const [folder, uids] of groups) await sourceFor(folder).move(folder, uids, target)
      unselect(refs)
      requestMailSyncForFolder(target)
    } catch (err) {
      restore(before)
      error.value = 'Failed to move'
      console.warn('[Mail] move failed:', messageOf(err, ''))
    } finally {
      guard.release('operation')
    }
  }
  const moveSelected = (target: string) => moveMessages(selectedRefs(), target)

  async function toggleFlagged(folder: string, uid: string): Promise<boolean> {
    const message = messageIn(folder, uid)
    if (!message) return false
    const on = !message.flags.includes('Flagged')
    const flags = on ? [...message.flags, 'Flagged'] : message.flags.filter((f) => f !== 'Flagged')
    const before = snapshot()
    changeMessages(new Map([[folder, [uid]]]), (m) => withFlags(m, flags))
    try {
      if (!(await sourceFor(folder).setFlag(folder, uid, 'Flagged', flags))) {
        restore(before)
        return false
      }
      if (cache.isCacheReady())
        await dbRefreshEmailInUI(folder, uid, zqkEmails.value, searchResults())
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
    if (!message || !sourceFor(folder).hasLabels) return false
    const remove = message.flags.includes(flag)
    const flags = remove ? message.flags.filter((f) => f !== flag) : [...message.flags, flag]
    const before = snapshot()
    changeMessages(new Map([[folder, [uid]]]), (m) => withFlags(m, flags))
    try {
      if (!(await sourceFor(folder).setFlag(folder, uid, flag, flags))) {
        restore(before)
        error.value = 'Failed to toggle label'
        return false
      }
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
      sentEmails = await sourceFor(sentPath())
        .list(sentPath(), 0, 1000)
        .catch(logFailure('[Mail] sent folder load failed:', []))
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
    const base = [...zqkEmails.value, ...(sentEmails ?? [])].find(
      (m) => m.uid === uid && m.folder === folder,
    )
    let stored: OpenedContent | null = null
    const content = await sourceFor(folder).content(folder, uid, (c) => (stored = c))
    const message = { ...(base ?? {}), ...(content ?? stored ?? {}) } as MailMessage
    threadEmailContents.value = { ...threadEmailContents.value, [key]: message }
  }

  // Catch-up of cached folders

  function allFolders(nodes: MailFolder[] = mailboxes.value): string[] {
    return nodes.flatMap((n) => [
      ...(isServerPath(n.path) ? [n.path] : []),
      ...allFolders(n.children),
    ])
  }

  const loginSync = new LoginSync({
    folders: () => allFolders(),
    shownFolder: () => currentFolder.value,
    push: applyMailboxUpdate,
    arrival,
    setStatus: (status) => (syncStatus.value = status),
  })
  const syncAllCachedFolders = () => loginSync.syncAll()
  const syncFolderForSearch = (folder: string) => loginSync.syncForSearch(folder)

  const registerAsyncHandlers = () => events.register()

  function registerImapSource(list: Ref<MailMessage[]>, isImapMode: Ref<boolean>): void {
    imapSource.value = { emails: list, isImapMode }
  }

  function registerSearchSource(source: SearchSource | null): void {
    searchSource.value = source
  }

  function $reset(): void {
    events.reset()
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
    live.clear()
    contentLoads.clear()
    loginSync.reset()
    sentEmails = null
    loadNext = null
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
    markRead,
    markUnread,
    markSelectedAsRead,
    markSelectedAsUnread,
    deleteMessages,
    deleteSelected,
    deleteEmails,
    moveMessages,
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
    flushNow: () => live.flush(),
    $reset,
  }
})

ownStoreState('mailStore', useMailStore)
