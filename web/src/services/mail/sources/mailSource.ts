// One kind of mailbox behind the mail store: the server's folders, an IMAP account's mailboxes
// served by the native side, or the reserved local folders. The store asks `sourceFor` and never
// tells the kinds apart itself.
import type { MailContent, MailMessage } from '../types'

/** A message by its folder path and UID. */
export interface MessageRef {
  folder: string
  uid: string
}

/** A message's content, with the summary fields the source reads anew when it opens it. */
export type OpenedContent = MailContent & Partial<MailMessage>

export interface MailSource {
  /** The messages at positions `from` to `from + count - 1` of a folder, newest first. */
  list(folder: string, from: number, count: number): Promise<MailMessage[]>
  /** A message's content. `early` receives a stored copy while the current one is fetched;
   * the result is null when the stored copy is all there is (offline). */
  content(
    folder: string,
    uid: string,
    early: (content: OpenedContent) => void,
  ): Promise<OpenedContent | null>
  /** Whether opening a message marks it read on its server by itself. */
  readonly marksReadOnOpen: boolean
  /** Sets the read state; `messages` carry their flags from before the change. */
  setRead(folder: string, messages: MailMessage[], read: boolean): Promise<void>
  /** Sets or clears one flag (Flagged or a label) of a message whose new full flag set is
   * `flags`; false when the server refused it. */
  setFlag(folder: string, uid: string, flag: string, flags: string[]): Promise<boolean>
  /** Whether the source keeps labels (flags other than the system ones). */
  readonly hasLabels: boolean
  delete(folder: string, uids: string[]): Promise<void>
  move(folder: string, uids: string[], target: string): Promise<void>
}

/** Groups message references by folder, in the order the folders first appear. */
export function byFolder(refs: readonly MessageRef[]): Map<string, string[]> {
  const out = new Map<string, string[]>()
  for (const r of refs) out.set(r.folder, [...(out.get(r.folder) ?? []), r.uid])
  return out
}

/** The flags of a message after it is marked read or unread. */
export const readFlags = (flags: string[], read: boolean): string[] =>
  read ? (flags.includes('Seen') ? flags : [...flags, 'Seen']) : flags.filter((f) => f !== 'Seen')
