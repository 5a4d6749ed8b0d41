// The confirmation texts of multi-message actions.
const s = (n: number): string => (n === 1 ? '' : 's')

export const markReadText = (n: number) => `Mark ${n} message${s(n)} as read?`
export const markUnreadText = (n: number) => `Mark ${n} message${s(n)} as unread?`
export const moveText = (n: number, target: string) => `Move ${n} message${s(n)} to ${target}?`

export interface DeleteSituation {
  count: number
  /** Every folder is an IMAP path. */
  allImap: boolean
  /** Some IMAP and some server folders. */
  mixed: boolean
  /** IMAP only: the trash of each account (null when it has none). */
  imapTrashes: (string | null)[]
  /** IMAP only: every message's mailbox equals its account's trash (without case). */
  allInImapTrash: boolean
  /** Server only: every folder is the trash. */
  allInServerTrash: boolean
  serverTrash: string
}

export function deleteText(d: DeleteSituation): string {
  const n = d.count
  if (d.allImap) {
    if (d.imapTrashes.every((t) => t === null)) {
      return `Permanently delete ${n} message${s(n)}? Your account has no Trash folder, so this cannot be undone.`
    }
    if (d.allInImapTrash) {
      return `Permanently delete ${n} message${s(n)}? They are already in Trash, this cannot be undone.`
    }
    const names = new Set(d.imapTrashes)
    const one = names.size === 1 ? [...names][0] : null
    return `Delete ${n} message${s(n)}? They will be moved to ${one ?? 'Trash'}.`
  }
  if (d.mixed) return `Delete ${n} message${s(n)}?`
  if (d.allInServerTrash) return `Permanently delete ${n} message${s(n)}? This cannot be undone.`
  return `Delete ${n} message${s(n)}? They will be moved to ${d.serverTrash}.`
}
