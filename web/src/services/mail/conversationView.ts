// The conversation view of the mail store: threads built by the engine from the shown folder's
// list and the sent folder's messages (loaded once per sign-in), the selected thread, and the
// contents of its messages, each loaded once.
import type { Ref, ShallowRef } from 'vue'
import {
  buildThreads,
  isEngineReady,
  removeEmailFromThread,
  type ConversationThread,
} from '@/engine/facade'
import { logFailure } from '@/bridge/failure'
import { sentPath } from './mailPrefs'
import type { OpenedContent } from './sources/mailSource'
import { sourceFor } from './sources/sourceFor'
import type { MailMessage } from './types'

export const SENT_FOR_THREADS = 1000

/** The store's conversation state and what the view reads from the rest of the store. */
export interface ConversationTarget {
  conversationMode: Ref<boolean>
  conversationThreads: ShallowRef<ConversationThread[]>
  selectedThreadId: Ref<string | null>
  threadEmailContents: Ref<Record<string, MailMessage>>
  shownFolder(): string
  shownList(): MailMessage[]
  /** The message open in the reading pane, if any. */
  openedMessage(): { folder: string; uid: string } | null
  /** Closes the opened message: a thread shows in its place. */
  closeMessage(): void
}

export const threadIdOf = (t: ConversationThread): string => (t as unknown as { id: string }).id

export class ConversationView {
  private sent: MailMessage[] | null = null

  constructor(private readonly t: ConversationTarget) {}

  selectedThread(): ConversationThread | null {
    const id = this.t.selectedThreadId.value
    return this.t.conversationThreads.value.find((th) => threadIdOf(th) === id) ?? null
  }

  rebuild(): void {
    if (!isEngineReady()) return
    const extra = this.sent && sentPath() !== this.t.shownFolder() ? this.sent : []
    this.t.conversationThreads.value = buildThreads([...this.t.shownList(), ...extra])
  }

  async toggle(): Promise<void> {
    const { t } = this
    t.conversationMode.value = !t.conversationMode.value
    t.selectedThreadId.value = null
    if (!t.conversationMode.value) {
      t.conversationThreads.value = []
      return
    }
    if (this.sent === null) {
      this.sent = await sourceFor(sentPath())
        .list(sentPath(), 0, SENT_FOR_THREADS)
        .catch(logFailure('[Mail] sent folder load failed:', []))
    }
    this.rebuild()
    // A message opened while the threads were built shows as its conversation.
    const opened = t.openedMessage()
    if (!opened || t.selectedThreadId.value !== null || !t.conversationMode.value) return
    const hit = t.conversationThreads.value.find((th) =>
      th.emails.some((e) => e.uid === opened.uid && e.folder === opened.folder),
    )
    if (hit) this.select(threadIdOf(hit))
  }

  select(id: string): void {
    this.t.selectedThreadId.value = id
    this.t.closeMessage()
    const thread = this.selectedThread()
    const last = thread?.emails[thread.emails.length - 1]
    if (last) void this.loadContent(last.folder, last.uid)
  }

  /** Takes deleted messages of the shown server folder out of their threads; a thread that no
   * longer exists stops being selected. */
  removeDeleted(folder: string, uids: readonly string[]): void {
    const { t } = this
    let threads = t.conversationThreads.value
    for (const uid of uids) threads = removeEmailFromThread(threads, uid, folder)
    t.conversationThreads.value = threads
    if (!threads.some((th) => threadIdOf(th) === t.selectedThreadId.value))
      t.selectedThreadId.value = null
  }

  async loadContent(folder: string, uid: string): Promise<void> {
    const { t } = this
    const key = `${folder}:${uid}`
    if (t.threadEmailContents.value[key]) return
    const base = [...t.shownList(), ...(this.sent ?? [])].find(
      (m) => m.uid === uid && m.folder === folder,
    )
    let stored: OpenedContent | null = null
    const content = await sourceFor(folder).content(folder, uid, (c) => (stored = c))
    const message = { ...(base ?? {}), ...(content ?? stored ?? {}) } as MailMessage
    t.threadEmailContents.value = { ...t.threadEmailContents.value, [key]: message }
  }

  reset(): void {
    const { t } = this
    t.conversationMode.value = false
    t.conversationThreads.value = []
    t.selectedThreadId.value = null
    t.threadEmailContents.value = {}
    this.sent = null
  }
}
