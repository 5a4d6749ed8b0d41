// The lists a message can show in at once: the shown server folder's list, the IMAP store's
// list and the search results. A mail action changes every one of them before the source
// answers (optimistic), and puts all of them back from a snapshot when the source fails.
import { flagState, labelsOf, type MailMessage } from './types'

/** One list the store shows, read and replaced whole. */
export interface MessageList {
  get(): MailMessage[]
  set(list: MailMessage[]): void
}

/** Where the lists live: the store's own list and count, and the lists other stores lend it. */
export interface ListOwners {
  shownFolder(): string
  /** The shown server folder's list. */
  shown: MessageList
  total(): number
  setTotal(total: number): void
  imap(): MessageList | null
  search(): MessageList | null
}

/** The lists as they were before an optimistic change. */
export interface ListSnapshot {
  list: MailMessage[]
  total: number
  imapList: MailMessage[] | null
  search: MailMessage[] | null
}

/** Messages by folder, as `byFolder` groups references. */
export type FolderGroups = Map<string, string[]>

const inGroups = (groups: FolderGroups) => (m: MailMessage) =>
  groups.get(m.folder)?.includes(m.uid) ?? false

/** A message with a new flag set and the states and labels that follow from it. */
export function withFlags(m: MailMessage, flags: string[]): MailMessage {
  return { ...m, flags, ...flagState(flags), labels: labelsOf(flags) }
}

export class ListedMessages {
  constructor(private readonly owners: ListOwners) {}

  snapshot(): ListSnapshot {
    const { owners } = this
    return {
      list: owners.shown.get(),
      total: owners.total(),
      imapList: owners.imap()?.get() ?? null,
      search: owners.search()?.get() ?? null,
    }
  }

  restore(s: ListSnapshot): void {
    const { owners } = this
    owners.shown.set(s.list)
    owners.setTotal(s.total)
    const imap = owners.imap()
    if (imap && s.imapList) imap.set(s.imapList)
    const search = owners.search()
    if (search && s.search) search.set(s.search)
  }

  shownRows(): MailMessage[] {
    return this.owners.shown.get()
  }

  setShownRows(list: MailMessage[]): void {
    this.owners.shown.set(list)
  }

  /** Replaces the shown list by a shorter one; the rows that leave it leave the folder's count
   * too, so that "Load more" offers only what the folder still holds. */
  shrinkShown(list: MailMessage[]): void {
    const gone = this.owners.shown.get().length - list.length
    this.owners.setTotal(Math.max(list.length, this.owners.total() - gone))
    this.owners.shown.set(list)
  }

  /** Changes the named messages in every list they show in. */
  change(groups: FolderGroups, change: (m: MailMessage) => MailMessage): void {
    const hit = inGroups(groups)
    for (const list of this.lists()) list.set(list.get().map((m) => (hit(m) ? change(m) : m)))
  }

  /** Takes the named messages out of every list. The shown list also loses every row of the
   * shown folder's UIDs, whatever folder its rows name. */
  drop(groups: FolderGroups): void {
    const hit = inGroups(groups)
    const inShown = new Set(groups.get(this.owners.shownFolder()) ?? [])
    this.shrinkShown(this.owners.shown.get().filter((m) => !hit(m) && !inShown.has(m.uid)))
    for (const list of this.lent()) list.set(list.get().filter((m) => !hit(m)))
  }

  /** A message as listed: in the shown folder's list, the IMAP list or the search results. */
  find(folder: string, uid: string): MailMessage | undefined {
    const { owners } = this
    const same = (m: MailMessage) => m.uid === uid && m.folder === folder
    return (
      (folder === owners.shownFolder()
        ? owners.shown.get().find((m) => m.uid === uid)
        : undefined) ??
      owners.imap()?.get().find(same) ??
      owners.search()?.get().find(same)
    )
  }

  /** Per folder, how many of the named messages are listed with `read` equal to `read`. */
  countRead(groups: FolderGroups, read: boolean, counted: (folder: string) => boolean) {
    const counts = new Map<string, number>()
    for (const [folder, uids] of groups) {
      if (!counted(folder)) continue
      counts.set(folder, uids.filter((uid) => this.find(folder, uid)?.read === read).length)
    }
    return counts
  }

  private lent(): MessageList[] {
    return [this.owners.imap(), this.owners.search()].filter((l) => l !== null)
  }

  private lists(): MessageList[] {
    return [this.owners.shown, ...this.lent()]
  }
}
