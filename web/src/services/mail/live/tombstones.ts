// UIDs known to be gone from a folder that the mail cache may still return, until the next
// change report of that folder says what it holds.
import type { MailMessage } from '../types'

export class Tombstones {
  private readonly gone = new Map<string, Set<string>>()

  add(folder: string, uids: readonly string[]): void {
    const set = this.gone.get(folder) ?? new Set<string>()
    for (const uid of uids) set.add(uid)
    this.gone.set(folder, set)
  }

  /** Forgets a folder's tombstones: a change report of the folder is the truth from now on. */
  drop(folder: string): void {
    this.gone.delete(folder)
  }

  /** The rows that are neither tombstoned nor without a UID. */
  filter(folder: string, rows: MailMessage[]): MailMessage[] {
    const dead = this.gone.get(folder)
    const kept = rows.filter((r) => r.uid !== '' && !dead?.has(r.uid))
    if (kept.length !== rows.length) {
      console.log(`[Mail] dropped ${rows.length - kept.length} cached rows of ${folder}`)
    }
    return kept
  }

  clear(): void {
    this.gone.clear()
  }
}
