import { watch } from 'vue'
import { notifyChat, notifyMail } from './mailNotices'

/** An arrival of the server's own mail as the mail store records it. */
export interface ArrivalEntry {
  uid?: string
  folder?: string
  subject?: string
  fromName?: string
  fromEmail?: string
  from?: string
}

/** The mail store's recent arrivals, the counter it bumps per arrival, and its folder types. */
export interface ArrivalFeed {
  entries(): readonly ArrivalEntry[]
  tick(): number
  folderType(folder: string): string | undefined
}

/** A chat message notice as the chat store lists it. */
export interface ChatNoticeEntry {
  peer: string
  name?: string
  body: string
  timestamp?: number | string | Date
}

const TYPED_FOLDERS = ['inbox', 'sent', 'drafts', 'trash', 'junk', 'archive']

/**
 * Notifies each arrival after the ones present when it starts. The feed keeps only its newest
 * entries, so the arrivals are the last ones, as many as the counter moved; a counter that went
 * back (the store was reset) only moves the mark. Returns the stop function.
 */
export function followMailArrivals(feed: ArrivalFeed): () => void {
  let seenTick = feed.tick()
  return watch(feed.tick, (tick) => {
    const added = tick - seenTick
    seenTick = tick
    if (added <= 0) return
    const entries = feed.entries()
    for (const entry of entries.slice(Math.max(0, entries.length - added))) {
      if (!entry.uid || !entry.folder) {
        console.warn('[notify] arrival without uid or folder skipped', entry.uid, entry.folder)
        continue
      }
      const type = feed.folderType(entry.folder)
      notifyMail({
        source: { kind: 'zqk' },
        mailbox: entry.folder,
        mailboxAttributes: type && TYPED_FOLDERS.includes(type) ? [type] : [],
        uid: entry.uid,
        subject: entry.subject,
        fromName: entry.fromName,
        fromEmail: entry.fromEmail || entry.from,
      })
    }
  })
}

/** A folder of the mail store's tree. */
export interface FolderNode {
  path: string
  type: string
  unseen?: number
  children?: readonly FolderNode[]
}

/** What the notices read of the mail store. */
export interface MailArrivalSource {
  zqkInboundFeed: readonly ArrivalEntry[]
  zqkInboundFeedTick: number
  mailboxes: readonly FolderNode[]
}

function findType(nodes: readonly FolderNode[], path: string): string | undefined {
  for (const node of nodes) {
    if (node.path === path) return node.type
    const inner = node.children && findType(node.children, path)
    if (inner) return inner
  }
  return undefined
}

/** The mail store's arrivals as a feed. */
export function arrivalFeedOf(store: MailArrivalSource): ArrivalFeed {
  return {
    entries: () => store.zqkInboundFeed,
    tick: () => store.zqkInboundFeedTick,
    folderType: (folder) => findType(store.mailboxes, folder),
  }
}

function timestampMs(value: ChatNoticeEntry['timestamp']): number {
  const ms =
    value instanceof Date ? value.getTime() : typeof value === 'string' ? Date.parse(value) : value
  return ms !== undefined && Number.isFinite(ms) ? ms : Date.now()
}

/** Notifies each chat notice added after the ones present when it starts. */
export function followChatNotices(list: () => readonly ChatNoticeEntry[]): () => void {
  let cursor = list().length
  return watch(
    () => list().length,
    (length) => {
      if (length < cursor) {
        cursor = length
        return
      }
      for (const entry of list().slice(cursor)) {
        notifyChat({
          peer: entry.peer,
          peerName: entry.name,
          body: entry.body,
          messageId: `chat-${entry.peer}-${timestampMs(entry.timestamp)}`,
        })
      }
      cursor = length
    },
  )
}

type Follower = () => () => void
const waiting: Follower[] = []
let wired = false

function follow(start: Follower): void {
  if (wired) start()
  else waiting.push(start)
}

/** The mail store hands over its arrivals here; followed from the page's wiring on. */
export function registerArrivalFeed(feed: ArrivalFeed): void {
  follow(() => followMailArrivals(feed))
}

/** The chat store hands over its notice list here; followed from the page's wiring on. */
export function registerChatNotices(list: () => readonly ChatNoticeEntry[]): void {
  follow(() => followChatNotices(list))
}

/** Starts following every source registered so far, and each one registered later. */
export function followRegisteredSources(): void {
  wired = true
  for (const start of waiting.splice(0)) start()
}
