// The mail store, a facade: the server folder tree, the shown folder's messages, selection, the
// opened message and the conversation view. Its work is the services' of services/mail: loading
// a folder (folderLoader), the actions on message references (mailActions, going to the source
// of each folder's kind), the lists they change and restore (listedMessages), opening a message
// (messageOpening), the conversation view (conversationView), and the live changes, their events
// and the login sync (live/, sync/loginSync).
import { defineStore } from 'pinia'
import { ownStoreState } from './storeOwners'
import { computed, ref, shallowRef, type Ref } from 'vue'
import { appConfirm } from '@/stores/confirm'
import { registerNotifyMailTarget } from '@/services/notify/notifyTargets'
import type { ConversationThread } from '@/engine/facade'
import * as cache from '@/services/mail/cache/mailCache'
import { ConversationView } from '@/services/mail/conversationView'
import { FolderLoader } from '@/services/mail/folderLoader'
import { findNode, serverFolders, shiftUnseen } from '@/services/mail/folderNodes'
import { isServerPath } from '@/services/mail/folderPaths'
import { ListedMessages, type MessageList } from '@/services/mail/listedMessages'
import { removeFromLocalIndexBatch } from '@/services/mail/localIndexLink'
import { MailActions } from '@/services/mail/mailActions'
import { getMailboxes } from '@/services/mail/mailboxTree'
import { MessageOpening, mergedAt, type SearchSource } from '@/services/mail/messageOpening'
import { refsOf, selectedByFolder, toggled, without } from '@/services/mail/selection'
import {
  flagState,
  type MailContent,
  type MailFolder,
  type MailMessage,
} from '@/services/mail/types'
import { messageOf } from '@/bridge/failure'
import type { LiveUpdate } from '@/services/mail/live/liveBatch'
import { LiveQueue } from '@/services/mail/live/liveQueue'
import { withArrival, type InboundEntry } from '@/services/mail/live/inboundFeed'
import { LiveEvents } from '@/services/mail/live/liveEvents'
import type { MessageRef } from '@/services/mail/sources/mailSource'
import { LoginSync } from '@/services/mail/sync/loginSync'

export type { LiveUpdate } from '@/services/mail/live/liveBatch'
export type { MessageRef } from '@/services/mail/sources/mailSource'
export type { InboundEntry } from '@/services/mail/live/inboundFeed'
export type { SearchSource } from '@/services/mail/messageOpening'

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

  // Lists lent by other stores
  const imapSource = shallowRef<{ emails: Ref<MailMessage[]>; isImapMode: Ref<boolean> } | null>(
    null,
  )
  const searchSource = shallowRef<SearchSource | null>(null)
  const searchActive = computed(() => searchSource.value?.active.value ?? false)
  const searchResults = (): MailMessage[] => searchSource.value?.results.value ?? []

  const uidIndex = new Map<string, number>()

  function setList(list: MailMessage[]): void {
    zqkEmails.value = list
    uidIndex.clear()
    list.forEach((m, i) => uidIndex.set(m.uid, i))
    if (conversationMode.value) conversation.rebuild()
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
  const currentMailbox = computed(() => findNode(mailboxes.value, currentFolder.value))
  const selectedThread = computed(() => conversation.selectedThread())
  const findMailboxCount = (path: string): number => findNode(mailboxes.value, path)?.messages ?? 0

  const lent = (get: () => Ref<MailMessage[]> | undefined): MessageList | null => {
    const list = get()
    return list ? { get: () => list.value, set: (rows) => (list.value = rows) } : null
  }
  const lists = new ListedMessages({
    shownFolder: () => currentFolder.value,
    shown: { get: () => zqkEmails.value, set: setList },
    total: () => totalEmailCount.value,
    setTotal: (total) => (totalEmailCount.value = total),
    imap: () => lent(() => imapSource.value?.emails),
    search: () => lent(() => searchSource.value?.results),
  })

  /** Changes folders' unseen counters by the reads of this session, which the server announces
   * to the user's other sessions only. */
  function moveUnseen(changes: Map<string, number>): void {
    if (shiftUnseen(mailboxes.value, changes)) mailboxes.value = [...mailboxes.value]
  }

  // Live updates

  const live = new LiveQueue({
    shownFolder: () => currentFolder.value,
    shownList: () => zqkEmails.value,
    setShownList: setList,
    setCounters(folder, counts) {
      const node = findNode(mailboxes.value, folder)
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

  const events = new LiveEvents({
    shownFolder: () => currentFolder.value,
    isListed: (uid) => uidIndex.has(uid),
    push: applyMailboxUpdate,
    feed(message) {
      zqkInboundFeed.value = withArrival(zqkInboundFeed.value, message, Date.now())
      zqkInboundFeedTick.value += 1
    },
    flagsChanged(folder, uid, flags) {
      if (!searchSource.value) return
      searchSource.value.results.value = searchSource.value.results.value.map((r) =>
        r.uid === uid && r.folder === folder ? { ...r, flags, ...flagState(flags) } : r,
      )
    },
    movedAway(folder, uid) {
      if (folder === currentFolder.value)
        lists.shrinkShown(zqkEmails.value.filter((m) => m.uid !== uid))
      if (selectedEmailUid.value === uid) selectEmail(null)
    },
    reported: (folder) => live.tombstones.drop(folder),
  })
  const guard = events.guard

  // Folder tree

  async function loadMailboxes(): Promise<void> {
    loading.value = true
    // Folders opened while the tree loads report counts the fresh tree may not have yet; counts
    // reported before it are older than the tree's own.
    const reported = events.collectReports()
    try {
      mailboxes.value = await getMailboxes()
      for (const [path, r] of reported()) {
        if (r.messageCount > 0) {
          applyMailboxUpdate(path, {
            mode: 'counter',
            messageCount: r.messageCount,
            unseenCount: r.unseenCount,
          })
        }
      }
    } catch (err) {
      reported() // stops keeping them
      error.value = messageOf(err, 'Failed to load mailboxes')
    } finally {
      loading.value = false
    }
  }

  // Loading a folder

  const loader = new FolderLoader({
    currentFolder,
    loading,
    error,
    encryptedMailboxError,
    cacheMode,
    cachedEmailCount,
    totalEmailCount,
    shownList: () => zqkEmails.value,
    setShownList: setList,
    starting(folder) {
      events.knownMailboxes.add(folder)
      selectedIds.value = new Set()
    },
    withoutTombstones: (folder, rows) => live.tombstones.filter(folder, rows),
    hold: (h) => guard.hold(h),
    release: (h) => guard.release(h),
  })
  const loadEmails = (folder?: string, force = false) => loader.load(folder, force)
  const loadMore = () => loader.loadMore()
  const showKeptFolder = (folder: string) => loader.showKept(folder)
  const showMoreKept = (folder: string) => loader.showMoreKept(folder)

  // Selection

  const toggleSelect = (uid: string) => (selectedIds.value = toggled(selectedIds.value, uid))
  const selectAll = () => (selectedIds.value = new Set(emails.value.map((m) => m.uid)))
  const setSelected = (uids: string[]) => (selectedIds.value = new Set(uids))
  const deselectAll = () => (selectedIds.value = new Set())
  const getSelectedByFolder = () =>
    selectedByFolder(
      selectedIds.value,
      searchActive.value ? searchResults() : null,
      currentFolder.value,
    )
  const selectedRefs = () => refsOf(getSelectedByFolder())

  function selectEmail(uid: string | null, folder?: string): void {
    selectedEmailUid.value = uid
    selectedEmailFolder.value = folder ?? (uid === null ? null : currentFolder.value)
    selectionEpoch.value += 1
  }

  // Opening a message

  const opening = new MessageOpening({
    currentFolder,
    selectedEmailUid,
    error,
    activeSearch: () => (searchActive.value ? searchSource.value : null),
    mergeIntoShown(uid, content) {
      const at = uidIndex.get(uid)
      if (at !== undefined) zqkEmails.value = mergedAt(zqkEmails.value, at, content)
    },
    imapList: () => imapSource.value?.emails ?? null,
  })
  const loadEmailContent = (folder: string, uid: string) => opening.load(folder, uid)

  // Conversation view

  const conversation = new ConversationView({
    conversationMode,
    conversationThreads,
    selectedThreadId,
    threadEmailContents,
    shownFolder: () => currentFolder.value,
    shownList: () => zqkEmails.value,
    openedMessage: () =>
      selectedEmailUid.value === null
        ? null
        : { uid: selectedEmailUid.value, folder: selectedEmailFolder.value ?? currentFolder.value },
    closeMessage: () => selectEmail(null),
  })

  // Actions on messages

  const actions = new MailActions({
    lists,
    currentFolder,
    error,
    bulkConfirmSuppressed,
    conversationMode,
    confirm: appConfirm,
    shiftUnseen: moveUnseen,
    hold: (h) => guard.hold(h),
    release: (h) => guard.release(h),
    unselect: (refs) => (selectedIds.value = without(selectedIds.value, refs)),
    opened: () =>
      selectedEmailUid.value === null
        ? null
        : {
            uid: selectedEmailUid.value,
            folder: selectedEmailFolder.value ?? currentFolder.value,
          },
    closeMessage: () => selectEmail(null),
    threadsLoseDeleted: (folder, uids) => conversation.removeDeleted(folder, uids),
    searchResults,
  })
  const markRead = (refs: MessageRef[]) => actions.setRead(refs, true)
  const markUnread = (refs: MessageRef[]) => actions.setRead(refs, false)
  const deleteMessages = (refs: MessageRef[]) => actions.delete(refs)
  const moveMessages = (refs: MessageRef[], target: string) => actions.move(refs, target)

  // Catch-up of cached folders

  const loginSync = new LoginSync({
    folders: () => serverFolders(mailboxes.value),
    shownFolder: () => currentFolder.value,
    push: applyMailboxUpdate,
    arrival: (message) => events.arrival(message),
    setStatus: (status) => (syncStatus.value = status),
  })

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
    conversation.reset()
    zqkInboundFeed.value = []
    zqkInboundFeedTick.value = 0
    live.clear()
    opening.reset()
    loginSync.reset()
    loader.reset()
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
    showKeptFolder,
    showMoreKept,
    toggleSelect,
    selectAll,
    setSelected,
    deselectAll,
    getSelectedByFolder,
    selectEmail,
    loadEmailContent,
    markRead,
    markUnread,
    markSelectedAsRead: () => markRead(selectedRefs()),
    markSelectedAsUnread: () => markUnread(selectedRefs()),
    deleteMessages,
    deleteSelected: () => deleteMessages(selectedRefs()),
    deleteEmails: (uids: string[], folder = currentFolder.value) =>
      actions.deleteInFolder(uids, folder),
    moveMessages,
    moveSelected: (target: string) => moveMessages(selectedRefs(), target),
    toggleFlagged: (folder: string, uid: string) => actions.toggleFlagged(folder, uid),
    toggleLabel: (folder: string, uid: string, flag: string) =>
      actions.toggleLabel(folder, uid, flag),
    applyMailboxUpdate,
    pruneFolderUidsLocal,
    registerPendingUidSwap,
    findMailboxCount,
    toggleConversationMode: () => conversation.toggle(),
    selectThread: (id: string) => conversation.select(id),
    loadThreadEmailContent: (folder: string, uid: string) => conversation.loadContent(folder, uid),
    rebuildThreads: () => conversation.rebuild(),
    registerAsyncHandlers: () => events.register(),
    syncAllCachedFolders: () => loginSync.syncAll(),
    syncFolderForSearch: (folder: string) => loginSync.syncForSearch(folder),
    registerImapSource(list: Ref<MailMessage[]>, isImapMode: Ref<boolean>): void {
      imapSource.value = { emails: list, isImapMode }
    },
    registerSearchSource(source: SearchSource | null): void {
      searchSource.value = source
    },
    flushNow: () => live.flush(),
    $reset,
  }
})

ownStoreState('mailStore', useMailStore)
