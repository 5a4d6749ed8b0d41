import { clearNotices, popMainWindow, pushNotice } from '@/bridge/notifyCenter'
import { logFailure } from '@/bridge/failure'
import { accentColour } from './accent'
import { inQuietHours, muteAllows } from './filters'
import {
  bucketKey,
  folderName,
  noticeKind,
  noticeMeta,
  noticeRoute,
  type MailEvent,
} from './mailEvent'
import type { NotifyItem } from '@/bridge/notifyItem'
import { folderNotifies, notifyPrefs } from './prefs'

export const FLASH_DISMISS_MS = 5000
export const ROLLUP_DELAY_MS = 5000
export const OWN_SENT_WINDOW_MS = 30000
const NOTIFIED_UIDS_KEPT = 256

const notifiedUids = new Map<string, Set<string>>()
const buckets = new Map<string, { events: MailEvent[]; timer: ReturnType<typeof setTimeout> }>()
const ownSent = new Map<string, number>()

function log(text: string, e: MailEvent): void {
  console.log(`[notify] ${text}`, bucketKey(e), e.uid ?? '')
}

/** Notes an address the user just sent from, so that its own copy arriving does not notify. */
export function recordOwnSent(address: string, now: number = Date.now()): void {
  ownSent.set(address.toLowerCase(), now)
}

function sentByUser(address: string | undefined, now: number): boolean {
  if (!address) return false
  const at = ownSent.get(address.toLowerCase())
  return at !== undefined && now - at <= OWN_SENT_WINDOW_MS
}

function accentOf(e: MailEvent): string | undefined {
  return e.source.kind === 'imap' ? accentColour(e.source.accountId) : undefined
}

/** The reason an event is dropped, or null when it passes every filter. */
function dropReason(e: MailEvent, now: number): string | null {
  const prefs = notifyPrefs()
  const chat = e.source.kind === 'chat'
  if (!prefs.enabled) return 'notifications disabled'
  if (inQuietHours(prefs, new Date(now))) return 'quiet hours'
  if (!muteAllows(prefs, chat ? 'chat' : 'mail', e.isFlagged === true, now)) return 'muted'
  if (prefs.suppressOwnSent && sentByUser(e.fromEmail, now)) return 'own sent message'
  if (e.source.kind !== 'chat') {
    const account = e.source.kind === 'imap' ? e.source.accountId : 'zqk'
    if (!folderNotifies(prefs, account, e.mailbox, e.mailboxAttributes ?? [])) {
      return 'folder does not notify'
    }
  }
  if (chat) return prefs.channels.chat ? null : 'chat channel off'
  if (!prefs.channels.mail) return 'mail channel off'
  if (e.source.kind === 'zqk' && !prefs.zqkEnabled) return 'server mail off'
  if (e.source.kind === 'imap' && prefs.accountMail[e.source.accountId] === false) {
    return 'account silenced'
  }
  return null
}

/** Adds the UID to its bucket's set; false when it was notified already. */
function firstTime(key: string, uid: string): boolean {
  let seen = notifiedUids.get(key)
  if (!seen) notifiedUids.set(key, (seen = new Set()))
  if (seen.has(uid)) return false
  seen.add(uid)
  if (seen.size > NOTIFIED_UIDS_KEPT) seen.delete(seen.values().next().value!)
  return true
}

async function pushFlash(e: MailEvent, key: string): Promise<void> {
  const mode = e.source.kind === 'chat' ? 'focus' : 'attention'
  const item: NotifyItem = {
    id: `flash::${key}::${e.uid ?? ''}`,
    kind: noticeKind(e),
    title: e.fromName || e.fromEmail || e.mailbox,
    body: e.subject ?? '',
    meta: noticeMeta(e),
    avatar_id: e.fromEmail || (e.source.kind === 'chat' ? e.source.peer : undefined),
    persistent: false,
    auto_dismiss_ms: FLASH_DISMISS_MS,
    actions: [],
    route: noticeRoute(e),
    accent: accentOf(e),
  }
  try {
    await pushNotice(item)
  } catch (err) {
    console.warn('[NOTIFY-TEST] PUSH FAIL', 'flash', err)
    await popMainWindow(mode).catch(logFailure('[notify] window_pop failed:'))
  }
}

function rollupItem(key: string, events: MailEvent[]): NotifyItem {
  const last = events[events.length - 1]!
  const n = events.length
  const one = n === 1
  return {
    id: `rollup::${key}`,
    kind: noticeKind(last),
    title: one
      ? last.fromName || last.fromEmail || folderName(last)
      : `${n} new in ${folderName(last)}`,
    body: one ? (last.subject ?? '') : `Latest: ${last.subject || '(no subject)'}`,
    meta: noticeMeta(last),
    avatar_id: one ? last.fromEmail || undefined : undefined,
    persistent: true,
    actions: [],
    route: noticeRoute(last),
    accent: accentOf(last),
  }
}

function addToRollup(e: MailEvent, key: string): void {
  const bucket = buckets.get(key)
  if (bucket) clearTimeout(bucket.timer)
  const events = bucket?.events ?? []
  events.push(e)
  const timer = setTimeout(() => {
    pushNotice(rollupItem(key, events)).catch((err: unknown) =>
      console.warn('[notify] rollup push failed:', err),
    )
  }, ROLLUP_DELAY_MS)
  buckets.set(key, { events, timer })
}

/**
 * A new message: filtered, then a short flash and the folder's lasting rollup. Returns whether it
 * was notified.
 */
export function notifyMail(e: MailEvent): boolean {
  const now = Date.now()
  const reason = dropReason(e, now)
  if (reason) {
    log(`dropped (${reason})`, e)
    return false
  }
  const key = bucketKey(e)
  if (e.uid !== undefined && !firstTime(key, e.uid)) {
    log('dropped (already-notified UID)', e)
    return false
  }
  log('notifying', e)
  void pushFlash(e, key)
  addToRollup(e, key)
  return true
}

export interface ChatMessage {
  peer: string
  peerName?: string
  body: string
  messageId?: string
}

export function notifyChat(m: ChatMessage): boolean {
  return notifyMail({
    source: { kind: 'chat', peer: m.peer },
    mailbox: m.peerName || m.peer,
    uid: m.messageId || `chat-${m.peer}-${Date.now()}`,
    subject: m.body,
    fromName: m.peerName,
    fromEmail: m.peer,
  })
}

/** Forgets a bucket's events and cancels its rollup. */
export function resetRollupBucket(key: string): void {
  const bucket = buckets.get(key)
  if (!bucket) return
  clearTimeout(bucket.timer)
  buckets.delete(key)
}

/** The user has seen every notice: every rollup counts afresh. */
export function clearUnreadFired(): void {
  for (const bucket of buckets.values()) clearTimeout(bucket.timer)
  buckets.clear()
}

/** Sign-out: the notification window empties and the previous user's notices are forgotten. */
export function clearNoticesAtSignOut(): Promise<void> {
  clearUnreadFired()
  notifiedUids.clear()
  ownSent.clear()
  return clearNotices().then(
    () => undefined,
    (err: unknown) => console.warn('[notify] clearing the notification window failed:', err),
  )
}

/** Whether no notice of a user is remembered. */
export function holdsNoNotices(): boolean {
  return notifiedUids.size === 0 && ownSent.size === 0 && buckets.size === 0
}

/** A notice left the notification window: a dismissed rollup counts afresh. */
export function noticeDismissed(id: unknown): void {
  if (typeof id === 'string' && id.startsWith('rollup::')) {
    resetRollupBucket(id.slice('rollup::'.length))
  }
}
