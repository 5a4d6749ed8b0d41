// Opening a message: its content from the source of its folder, merged into the list it shows
// in (or kept with the search results while a search is active), one load per folder and UID at
// a time.
import type { Ref } from 'vue'
import { messageOf } from '@/bridge/failure'
import { isServerPath } from './folderPaths'
import { kickStuckAsyncPoll } from './session'
import { readFlags, type OpenedContent } from './sources/mailSource'
import { ContentOffline } from './sources/serverSource'
import { sourceFor } from './sources/sourceFor'
import type { MailContent, MailMessage } from './types'

/** What the search module lends the mail store while a search is active. */
export interface SearchSource {
  active: Ref<boolean>
  results: Ref<MailMessage[]>
  contentOf: (folder: string, uid: string) => MailContent | undefined
  storeContent: (folder: string, uid: string, content: MailContent) => void
}

/** A list with the row at `at` merged with opened content. A message without a Date header
 * keeps its arrival time and with it its place. */
export function mergedAt(
  list: readonly MailMessage[],
  at: number,
  content: Partial<MailMessage>,
): MailMessage[] {
  const next = [...list]
  const old = next[at] as MailMessage
  const merged = { ...old, ...content }
  if (Number.isNaN(Date.parse(merged.date))) merged.date = old.date
  next[at] = merged
  return next
}

/** The IMAP list with an opened message merged in and read from then on: the native side sets
 * the flag when it fetches the message. Null when the list does not hold it. */
export function openedInImapList(
  list: readonly MailMessage[],
  uid: string,
  content: OpenedContent,
): MailMessage[] | null {
  const at = list.findIndex((m) => m.uid === uid)
  if (at < 0) return null
  const old = list[at] as MailMessage
  const next = [...list]
  next[at] = { ...old, ...content, read: true, flags: readFlags(old.flags, true) }
  return next
}

/** The store's state an opening reads and sets. */
export interface OpeningTarget {
  currentFolder: Ref<string>
  selectedEmailUid: Ref<string | null>
  error: Ref<string | null>
  /** The search while one is active. */
  activeSearch(): SearchSource | null
  /** Merges content into the shown folder's row of that UID, when listed. */
  mergeIntoShown(uid: string, content: Partial<MailMessage>): void
  imapList(): Ref<MailMessage[]> | null
}

export class MessageOpening {
  private readonly loads = new Map<string, Promise<void>>()

  constructor(private readonly t: OpeningTarget) {}

  /** Loads a message's content; a second call for the same message gets the running load. */
  load(folder: string, uid: string): Promise<void> {
    const key = `${folder}\u0000${uid}`
    let run = this.loads.get(key)
    if (!run) {
      run = this.loadOnce(folder, uid).finally(() => this.loads.delete(key))
      this.loads.set(key, run)
    }
    return run
  }

  reset(): void {
    this.loads.clear()
  }

  private async loadOnce(folder: string, uid: string): Promise<void> {
    const { t } = this
    const source = sourceFor(folder)
    try {
      const content = await source.content(folder, uid, (stored) => t.mergeIntoShown(uid, stored))
      if (!content) return
      const search = t.activeSearch()
      if (search) search.storeContent(folder, uid, content)
      if (!source.marksReadOnOpen) {
        if (folder === t.currentFolder.value) t.mergeIntoShown(uid, content)
      } else if (!search && t.selectedEmailUid.value === uid) {
        const imap = t.imapList()
        const next = imap && openedInImapList(imap.value, uid, content)
        if (imap && next) imap.value = next
      }
    } catch (err) {
      if (err instanceof ContentOffline) {
        t.error.value = err.message
        return
      }
      t.error.value = messageOf(err, 'Failed to load email')
      if (isServerPath(folder)) {
        kickStuckAsyncPoll()
        console.warn('[Mail] heartbeat kick: loadEmailContent failed')
      }
    }
  }
}
