// The standard IMAP accounts of the native side: the accounts, the shown account and mailbox with
// its list, the folder trees, and the new-mail events of the IDLE watchers.
import { defineStore } from 'pinia'
import { ownStoreState } from './storeOwners'
import { computed, ref, shallowRef } from 'vue'
import * as imap from '@/bridge/imap'
import type { AccountConfig, MailboxInfo, MessageSummary } from '@/bridge/imap'
import { logFailure } from '@/bridge/failure'
import { listen } from '@/bridge/native'
import { registerNotifyImapTarget } from '@/services/notify/notifyTargets'
import { listCleaningJobs } from '@/services/cleaning/jobStore'
import { runLiveCleaningJobs } from '@/services/cleaning/liveRun'
import { arrivalChecker } from '@/services/imap/arrivals'
import { SeenBaseline } from '@/services/imap/baseline'
import { baselineFile } from '@/services/imap/baselineFile'
import { connectionWatch } from '@/services/imap/connectionNotices'
import { readImapEvent } from '@/services/imap/events'
import { buildTree, type ImapTreeNode } from '@/services/imap/tree'
import { IMAP_PREFIX, imapPath } from '@/services/mail/folderPaths'
import { imapSummaries } from '@/services/mail/imapRecords'
import type { MailMessage } from '@/services/mail/types'
import { notifyMail } from '@/services/notify/mailNotices'
import { useMailStore } from './mail'

/** An account's label in texts: its name, else its address, else its id. */
export const accountLabel = (a: AccountConfig | undefined, id = ''): string =>
  a?.name?.trim() || a?.email?.trim() || id

/** Accounts with an IMAP server are the ones shown under "External". */
export const hasImapHost = (a: AccountConfig): boolean => (a.imap_host ?? '').trim() !== ''

export const useImapStore = defineStore('imap', () => {
  const accounts = ref<AccountConfig[]>([])
  const bridgeOnline = ref(false)
  const activeAccountId = ref<string | null>(null)
  const activeMailbox = ref<string | null>(null)
  const mailboxes = ref<MailboxInfo[]>([])
  const loading = ref(false)
  const isImapMode = ref(false)
  // A big mailbox lists 100,000 rows: they are replaced whole, never changed in place, so they stay
  // plain objects rather than each becoming reactive.
  const emails = shallowRef<MailMessage[]>([])
  const selectedEmailUid = ref<string | null>(null)
  const mailboxesByAccount = ref<Record<string, MailboxInfo[]>>({})
  const delimiters = ref<Record<string, string>>({})

  const activeAccount = computed(() => accounts.value.find((a) => a.id === activeAccountId.value))
  const externalAccounts = computed(() => accounts.value.filter(hasImapHost))
  /** "<account> — <mailbox>" while an IMAP mailbox is shown. */
  const listTitle = computed<string | null>(() => {
    if (!isImapMode.value || !activeAccountId.value) return null
    const name = accountLabel(activeAccount.value, activeAccountId.value)
    const box = mailboxes.value.find((m) => m.path === activeMailbox.value)
    return `${name} — ${box?.name ?? activeMailbox.value ?? ''}`
  })

  const baseline = new SeenBaseline()
  const file = baselineFile(baseline)
  const connections = connectionWatch((id) =>
    accountLabel(
      accounts.value.find((a) => a.id === id),
      id,
    ),
  )
  let unlisten: (() => void) | null = null
  const delimiterAsks = new Map<string, Promise<string>>()

  const isActive = (accountId: string, mailbox: string) =>
    isImapMode.value && activeAccountId.value === accountId && activeMailbox.value === mailbox

  /** Replaces the shown list; rows already loaded keep their bodies. */
  function showListing(accountId: string, list: MessageSummary[]): void {
    const loaded = new Map<string, MailMessage>()
    for (const m of emails.value) {
      if (m.htmlBody !== undefined || m.textBody !== undefined || m.attachments !== undefined) {
        loaded.set(m.uid, m)
      }
    }
    const toRow = imapSummaries(accountId)
    emails.value = list.map((s) => {
      const row = toRow(s)
      const before = loaded.get(row.uid)
      if (!before) return row
      const kept: Partial<MailMessage> = {}
      if (before.htmlBody !== undefined) kept.htmlBody = before.htmlBody
      if (before.textBody !== undefined) kept.textBody = before.textBody
      if (before.attachments !== undefined) kept.attachments = before.attachments
      return { ...row, ...kept }
    })
  }

  const checker = arrivalChecker({
    baseline,
    persist: () => file.schedule(),
    list: (accountId, mailbox) => imap.getMessages(accountId, mailbox),
    listed: (accountId, mailbox, list) => {
      if (isActive(accountId, mailbox)) showListing(accountId, list)
    },
    notify: async (accountId, mailbox, fresh) => {
      const boxes = await mailboxesOf(accountId).catch(
        logFailure('[IMAP] mailbox list failed:', [] as MailboxInfo[]),
      )
      const box = boxes.find((m) => m.path === mailbox)
      const account = accounts.value.find((a) => a.id === accountId)
      for (const m of fresh) {
        const from = m.from?.[0]
        notifyMail({
          source: { kind: 'imap', accountId },
          mailbox,
          mailboxName: box?.name,
          mailboxAttributes: box?.attributes,
          sourceLabel: account?.name || account?.email || undefined,
          uid: String(m.uid),
          subject: m.subject,
          fromName: from?.name ?? undefined,
          fromEmail: from?.email,
          isFlagged: (m.flags ?? []).some((f) => f.toLowerCase().includes('flagged')),
        })
      }
    },
    runJobs: runLiveCleaningJobs,
    afterJobs: (accountId, mailbox) => {
      if (isActive(accountId, mailbox) && watchedByJobs(accountId, mailbox)) void refreshMailbox()
    },
  })

  function watchedByJobs(accountId: string, mailbox: string): boolean {
    return listCleaningJobs().some(
      (j) =>
        j.enabled &&
        j.accountId === accountId &&
        (j.sourceFolders.length === 0 || j.sourceFolders.includes(mailbox)),
    )
  }

  function onEvent(payload: unknown): void {
    const e = readImapEvent(payload)
    if (!e) return
    if (e.type === 'connection_state') {
      void connections.onState(e)
      return
    }
    // For the shown mailbox the check's listing is also the refresh.
    void checker.check(e.accountId, e.mailbox)
  }

  async function subscribe(): Promise<void> {
    unlisten?.()
    unlisten = null
    try {
      unlisten = await listen<unknown>('imap_event', (e) => onEvent(e.payload))
    } catch (err) {
      console.warn('[IMAP IDLE] could not listen to imap_event:', err)
    }
  }

  /** An account's mailboxes: the kept list, else fetched and kept. */
  async function mailboxesOf(accountId: string): Promise<MailboxInfo[]> {
    const kept = mailboxesByAccount.value[accountId]
    if (kept) return kept
    return loadMailboxesOf(accountId)
  }

  async function loadMailboxesOf(accountId: string): Promise<MailboxInfo[]> {
    const list = await imap.getMailboxes(accountId)
    mailboxesByAccount.value = { ...mailboxesByAccount.value, [accountId]: list }
    return list
  }

  /** The account's hierarchy delimiter, asked once; "/" when the question fails. */
  function delimiterOf(accountId: string): Promise<string> {
    let ask = delimiterAsks.get(accountId)
    if (!ask) {
      ask = imap
        .getHierarchyDelimiter(accountId)
        .then((d) => (typeof d === 'string' && d !== '' ? d : '/'))
        .catch(logFailure('[IMAP] hierarchy delimiter unknown, taking "/":', '/'))
        .then((d) => {
          delimiters.value = { ...delimiters.value, [accountId]: d }
          return d
        })
      delimiterAsks.set(accountId, ask)
    }
    return ask
  }

  /** The folder tree of an account from its kept mailboxes ("/" until the delimiter is known). */
  function treeOf(accountId: string): ImapTreeNode[] {
    const list =
      accountId === activeAccountId.value
        ? mailboxes.value
        : (mailboxesByAccount.value[accountId] ?? [])
    return buildTree(list, delimiters.value[accountId] ?? '/')
  }

  async function init(): Promise<void> {
    useMailStore().registerImapSource(emails, isImapMode)
    registerNotifyImapTarget({
      activeAccountId: () => activeAccountId.value,
      activeMailbox: () => activeMailbox.value,
      selectAccount,
      selectMailbox,
      refreshMailbox,
      isImapMode: () => isImapMode.value,
      exitImapMode,
    })
    bridgeOnline.value = await imap.isBridgeRunning()
    if (!bridgeOnline.value) return
    try {
      accounts.value = await imap.listAccounts()
    } catch (err) {
      console.error('[IMAP] listing accounts failed:', err)
    }
    await file.restore()
    await subscribe()
    await Promise.all(
      accounts.value.map((a) =>
        loadMailboxesOf(a.id).catch((err: unknown) =>
          console.warn('[IMAP] mailboxes of', a.id, 'failed:', err),
        ),
      ),
    )
  }

  /**
   * Lists the accounts again after they were added, changed or removed elsewhere (the settings):
   * a new account gets its mailboxes, a removed one that was shown is left.
   */
  async function reloadAccounts(): Promise<void> {
    if (!bridgeOnline.value) return
    const known = new Set(accounts.value.map((a) => a.id))
    accounts.value = await imap.listAccounts()
    const ids = new Set(accounts.value.map((a) => a.id))
    mailboxesByAccount.value = Object.fromEntries(
      Object.entries(mailboxesByAccount.value).filter(([id]) => ids.has(id)),
    )
    if (activeAccountId.value && !ids.has(activeAccountId.value)) await exitImapMode()
    await Promise.all(
      accounts.value
        .filter((a) => !known.has(a.id))
        .map((a) =>
          loadMailboxesOf(a.id).catch((err: unknown) =>
            console.warn('[IMAP] mailboxes of', a.id, 'failed:', err),
          ),
        ),
    )
  }

  async function selectAccount(accountId: string): Promise<void> {
    activeAccountId.value = accountId
    activeMailbox.value = null
    isImapMode.value = true
    mailboxes.value = mailboxesByAccount.value[accountId] ?? []
    emails.value = []
    void delimiterOf(accountId)
    let list: MailboxInfo[]
    try {
      list = await loadMailboxesOf(accountId)
    } catch (err) {
      console.error('[IMAP] loading mailboxes failed:', err)
      return
    }
    if (activeAccountId.value !== accountId) return
    mailboxes.value = list
    const inbox = list.find((m) => m.mailbox_type === 'inbox')
    if (inbox) await selectMailbox(inbox.path)
  }

  async function selectMailbox(mailbox: string): Promise<void> {
    const accountId = activeAccountId.value
    if (!accountId) return
    activeMailbox.value = mailbox
    isImapMode.value = true
    selectedEmailUid.value = null
    const mail = useMailStore()
    mail.currentFolder = imapPath(accountId, mailbox)
    mail.selectEmail(null)
    emails.value = []
    loading.value = true
    try {
      const list = await imap.getMessages(accountId, mailbox)
      if (isActive(accountId, mailbox)) showListing(accountId, list)
    } catch (err) {
      console.error('[IMAP] listing', mailbox, 'failed:', err)
    } finally {
      loading.value = false
    }
  }

  async function refreshMailbox(): Promise<void> {
    const accountId = activeAccountId.value
    const mailbox = activeMailbox.value
    if (!accountId || !mailbox) return
    try {
      const list = await imap.getMessages(accountId, mailbox)
      if (isActive(accountId, mailbox)) showListing(accountId, list)
    } catch (err) {
      console.warn('[IMAP IDLE] Refresh failed:', err)
    }
  }

  async function reloadMailboxes(): Promise<void> {
    const accountId = activeAccountId.value
    if (!accountId) return
    const list = await loadMailboxesOf(accountId)
    if (activeAccountId.value === accountId) mailboxes.value = list
  }

  async function exitImapMode(): Promise<void> {
    isImapMode.value = false
    activeAccountId.value = null
    activeMailbox.value = null
    mailboxes.value = []
    emails.value = []
    selectedEmailUid.value = null
    const mail = useMailStore()
    mail.currentFolder = 'INBOX'
    mail.selectEmail(null)
    await mail.loadEmails('INBOX')
  }

  /**
   * Shows the mailbox a route names ("__imap__/<account>/<mailbox>", "INBOX" when the mailbox is
   * empty); nothing when it is shown already or the path is not an IMAP one.
   */
  async function openFolderPath(folder: string): Promise<void> {
    if (!folder.startsWith(IMAP_PREFIX) || !bridgeOnline.value) return
    const [accountId = '', ...rest] = folder.slice(IMAP_PREFIX.length).split('/')
    const mailbox = rest.join('/') || 'INBOX'
    if (!accountId || isActive(accountId, mailbox)) return
    if (activeAccountId.value !== accountId || !isImapMode.value) await selectAccount(accountId)
    if (activeAccountId.value === accountId && activeMailbox.value !== mailbox) {
      await selectMailbox(mailbox)
    }
  }

  /** Rows dropped on another mailbox of the shown account: moved one by one. */
  async function moveToMailbox(uids: readonly string[], target: string): Promise<void> {
    const accountId = activeAccountId.value
    const mailbox = activeMailbox.value
    if (!accountId || !mailbox || target === mailbox) return
    for (const uid of uids) {
      try {
        await imap.moveMessage(accountId, mailbox, uid, target)
        emails.value = emails.value.filter((m) => m.uid !== uid)
      } catch (err) {
        console.error('[IMAP] moving', uid, 'to', target, 'failed:', err)
      }
    }
    useMailStore().selectEmail(null)
  }

  function $reset(): void {
    unlisten?.()
    unlisten = null
    void file.flush()
    file.reset()
    baseline.clear()
    connections.reset()
    delimiterAsks.clear()
    accounts.value = []
    bridgeOnline.value = false
    activeAccountId.value = null
    activeMailbox.value = null
    mailboxes.value = []
    loading.value = false
    isImapMode.value = false
    emails.value = []
    selectedEmailUid.value = null
    mailboxesByAccount.value = {}
    delimiters.value = {}
  }

  return {
    accounts,
    bridgeOnline,
    activeAccountId,
    activeMailbox,
    mailboxes,
    loading,
    isImapMode,
    activeAccount,
    externalAccounts,
    listTitle,
    emails,
    selectedEmailUid,
    mailboxesByAccount,
    delimiters,
    init,
    reloadAccounts,
    selectAccount,
    selectMailbox,
    refreshMailbox,
    reloadMailboxes,
    exitImapMode,
    loadMailboxesOf,
    delimiterOf,
    treeOf,
    moveToMailbox,
    openFolderPath,
    flushBaseline: () => file.flush(),
    $reset,
  }
})

ownStoreState('imapStore', useImapStore)

/** A new composer's sender while an IMAP account is shown: "imap:<id>"; else '' (own address). */
export function imapDefaultSender(): string {
  const store = useImapStore()
  return store.isImapMode && store.activeAccountId ? `imap:${store.activeAccountId}` : ''
}
