// Loaded into the page by the mail browser tests (through the source server): signs in with the
// page's own client and drives the mail store and services. Each export answers JSON values.
import { createPinia, setActivePinia } from 'pinia'
import { ref } from 'vue'
import { initEngine } from '@/engine/facade'
import { initVEXMOClient } from '@/protocol/client'
import { initDesktopCache } from '@/services/mail/cache/desktopCache'
import { isCacheReady, setCacheUsername } from '@/services/mail/cache/mailCache'
import { moveEmails } from '@/services/mail/messageOps'
import { isBulkOperationActive } from '@/services/mail/sync/bulkGate'
import { openFolder } from '@/services/mail/folderHandles'
import { sendEmail } from '@/services/mail/submit'
import type { MailMessage } from '@/services/mail/types'
import { readPrefs } from '@/services/prefs/serverPrefs'
import { useAuthStore } from '@/stores/auth'
import { useMailStore } from '@/stores/mail'
import { settle, confirmRequest } from '@/stores/confirm'
import { installSessionLifecycle } from '@/session/lifecycle'

setActivePinia(createPinia())
installSessionLifecycle()

/** Signs in; with `cache`, the desktop mail cache is set up through the cache-file commands.
 * `engine` is the served folder holding the engine's files. */
export async function signIn(
  base: string,
  user: string,
  password: string,
  cache: boolean,
  engine: string,
) {
  const script = document.createElement('script')
  script.type = 'text/plain'
  script.src = `${location.origin}/${engine}/app.js`
  document.head.appendChild(script)
  await initEngine()
  const client = initVEXMOClient({ baseUrl: base })
  // the session the app's sign-in hands to the views, which wait for it before their server work
  useAuthStore().takeSession(await client.login(user, password))
  await readPrefs()
  if (cache) {
    setCacheUsername(user)
    await initDesktopCache(user)
  }
  useMailStore().registerAsyncHandlers()
  return { cacheReady: isCacheReady() }
}

const brief = (m: MailMessage) => ({
  uid: m.uid,
  subject: m.subject,
  flags: m.flags,
  body: m.htmlBody || m.textBody || null,
})

export function state() {
  const s = useMailStore()
  return {
    folder: s.currentFolder,
    emails: s.emails.map(brief),
    error: s.error,
    cacheMode: s.cacheMode,
    loading: s.loading,
    tree: s.mailboxes,
  }
}

export async function loadMailboxes() {
  await useMailStore().loadMailboxes()
  return state().tree
}

export async function loadEmails(folder: string, force = false) {
  await useMailStore().loadEmails(folder, force)
  return state()
}

/** Starts a load and answers at once. */
export function startLoad(folder: string) {
  void useMailStore().loadEmails(folder)
}

export async function loadMore() {
  await useMailStore().loadMore()
  return state()
}

export async function act(action: string, args: unknown[], confirm: boolean | null = null) {
  const s = useMailStore() as unknown as Record<string, (...a: unknown[]) => Promise<unknown>>
  const asked: string[] = []
  const run = s[action]!(...args)
  if (confirm !== null) {
    for (let i = 0; i < 200 && !confirmRequest.value; i += 1)
      await new Promise((r) => setTimeout(r, 10))
    asked.push(confirmRequest.value?.message ?? '')
    settle(confirm)
  }
  await run
  return { asked, state: state() }
}

export function select(uids: string[]) {
  useMailStore().setSelected(uids)
}

export function setSuppressed(on: boolean) {
  useMailStore().bulkConfirmSuppressed = on
}

export async function move(from: string, to: string, uids: string[]) {
  await moveEmails(from, to, uids)
}

/** Starts a bulk move and, once its first page is out, opens another folder; answers when both
 * ended. */
export async function moveWhileOpening(from: string, to: string, uids: string[], other: string) {
  const moving = moveEmails(from, to, uids)
  while (!isBulkOperationActive()) await new Promise((r) => setTimeout(r, 1))
  const opening = openFolder(other)
  await Promise.all([moving, opening])
}

export async function send(message: Record<string, string>) {
  await sendEmail(message)
}

export async function openContent(folder: string, uid: string) {
  const s = useMailStore()
  s.selectEmail(uid, folder)
  await s.loadEmailContent(folder, uid)
  return s.selectedEmail ? { body: s.selectedEmail.htmlBody ?? s.selectedEmail.textBody } : null
}

/** An IMAP list lent to the store, for the routing of actions to the native commands. */
export function useImapList(rows: MailMessage[]) {
  const store = useMailStore()
  store.registerImapSource(ref(rows), ref(true))
  store.currentFolder = rows[0]?.folder ?? store.currentFolder
}

/** Announces that the message arriving as `newUid` is the shown `oldUid`, with its loaded body. */
export function swap(folder: string, oldUid: string, newUid: string) {
  const store = useMailStore()
  const old = store.emails.find((m) => m.uid === oldUid)
  const body = old
    ? { htmlBody: old.htmlBody, textBody: old.textBody, attachments: old.attachments }
    : undefined
  store.registerPendingUidSwap(folder, oldUid, newUid, {
    fromFolder: folder,
    ...(body ? { body } : {}),
  })
}

export function inboundFeed() {
  return useMailStore().zqkInboundFeed.map((e) => ({ uid: e.uid, subject: e.subject }))
}

/** Caches attachments of the given sizes; answers which ones were kept. */
export async function cacheAttachmentsOfSizes(sizes: number[]) {
  const { cacheAttachment, hasAttachment } = await import('@/services/mail/cache/attachments')
  setCacheUsername('alice')
  const kept: boolean[] = []
  for (const [i, size] of sizes.entries()) {
    await cacheAttachment(
      'INBOX',
      '1',
      String(i),
      `f${i}.bin`,
      'application/octet-stream',
      new Blob([new Uint8Array(size)]),
    )
    kept.push(await hasAttachment('INBOX', '1', String(i)))
  }
  return kept
}
