// What a move needs of the mail store: its rows, live updates, UID swaps and folder counters.
import type { MailContent, MailMessage } from '@/services/mail/types'

export type RowUpdate =
  | { mode: 'added'; uid: string; email: MailMessage }
  | { mode: 'removed'; uid: string }
  | { mode: 'counter'; messageCount?: number; unseenCount?: number }

export interface MoveStorePort {
  /** The store's row of a message, when it shows one. */
  rowOf: (folder: string, uid: string) => MailMessage | undefined
  applyMailboxUpdate: (folder: string, update: RowUpdate) => void
  registerPendingUidSwap: (
    folder: string,
    oldUid: string,
    newUid: string,
    info: { fromFolder: string; body?: MailContent },
  ) => void
  findMailboxCount: (folder: string) => number
}
