// Keeping the downloaded mail index in step with the user's own changes.
import { indexChanged, selectRows, withIndex } from './mailIndex'
import { runBound } from './boundStatement'

const REMOVE_CHUNK = 500

function flagText(flags: unknown): string {
  if (!Array.isArray(flags)) return String(flags ?? '')
  const names = new Set(flags.map(String).filter((f) => !f.startsWith('-')))
  return [...names].sort().join(' ')
}

const integerUid = (uid: unknown): number | null => {
  const n = Number.parseInt(String(uid), 10)
  return Number.isInteger(n) ? n : null
}

/** Writes a message's new flags (a list, or a text used as it is). */
export function updateFlagsInLocalIndex(
  mailbox: string,
  uid: string | number,
  flags: unknown,
): void {
  const n = integerUid(uid)
  if (n === null) return
  const changed = withIndex(false, (db) => {
    runBound(db, 'UPDATE mail SET flags = ? WHERE mailbox = ? AND CAST(uid AS INTEGER) = ?', [
      flagText(flags),
      mailbox,
      n,
    ])
    return true
  })
  if (changed) indexChanged()
}

/** Removes messages and their attachment rows. */
export function removeFromLocalIndexBatch(mailbox: string, uids: readonly unknown[]): void {
  const numbers = uids.map(integerUid).filter((n): n is number => n !== null)
  if (numbers.length === 0) return
  const changed = withIndex(false, (db) => {
    const hasAttachments =
      selectRows(
        db,
        "SELECT 1 AS found FROM sqlite_master WHERE type = 'table' AND name = 'attachments'",
      ).length > 0
    for (let i = 0; i < numbers.length; i += REMOVE_CHUNK) {
      const chunk = numbers.slice(i, i + REMOVE_CHUNK)
      const list = chunk.map(() => '?').join(', ')
      const where = `mailbox = ? AND CAST(uid AS INTEGER) IN (${list})`
      runBound(db, `DELETE FROM mail WHERE ${where}`, [mailbox, ...chunk])
      if (hasAttachments) {
        try {
          runBound(db, `DELETE FROM attachments WHERE ${where}`, [mailbox, ...chunk])
        } catch (err) {
          console.warn('[SQLiteIndex] removing attachment rows failed:', err)
        }
      }
    }
    return true
  })
  if (changed) indexChanged()
}
