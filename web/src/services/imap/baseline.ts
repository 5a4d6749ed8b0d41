// The seen-UID baseline of the IMAP mailboxes: which UIDs of a mailbox were already there the last
// time it was listed. An arrival is new only against this baseline.

/** The most UIDs kept per mailbox in the file. */
export const BASELINE_KEPT = 50000

/** The baseline key of a mailbox: account id, one NUL, mailbox path. */
export const baselineKey = (accountId: string, mailbox: string): string =>
  `${accountId}\u0000${mailbox}`

const isNumber = (uid: string) => /^\d+$/.test(uid)

/** Ascending: numerically when both are numbers, else by text. */
export function compareUids(a: string, b: string): number {
  if (isNumber(a) && isNumber(b)) {
    const d = Number(a) - Number(b)
    if (d !== 0) return d
  }
  return a < b ? -1 : a > b ? 1 : 0
}

/**
 * The baseline map. An entry holding exactly the kept number of UIDs was cut when it was stored,
 * so every numeric UID below its lowest one counts as seen: otherwise all older mail would come
 * back as new after a restart.
 */
export class SeenBaseline {
  private readonly entries = new Map<string, Set<string>>()

  has(key: string): boolean {
    return this.entries.has(key)
  }

  get size(): number {
    return this.entries.size
  }

  entry(key: string): ReadonlySet<string> | undefined {
    return this.entries.get(key)
  }

  replace(key: string, uids: Iterable<string>): void {
    this.entries.set(key, new Set(uids))
  }

  /** The UIDs of the list that the entry does not count as seen (in the list's order). */
  unseen(key: string, uids: readonly string[]): string[] {
    const entry = this.entries.get(key)
    if (!entry) return [...uids]
    const floor = entry.size === BASELINE_KEPT ? lowestNumeric(entry) : null
    return uids.filter(
      (uid) => !entry.has(uid) && !(floor !== null && isNumber(uid) && Number(uid) < floor),
    )
  }

  /** The file's text: one object, each key's UIDs sorted and cut to the last kept ones. */
  serialize(): string {
    const out: Record<string, string[]> = {}
    for (const [key, set] of this.entries) {
      const sorted = [...set].sort(compareUids)
      out[key] = sorted.length > BASELINE_KEPT ? sorted.slice(-BASELINE_KEPT) : sorted
    }
    return JSON.stringify(out)
  }

  /** Reads the file's text (a leading byte-order mark skipped); every array value becomes an
   * entry. An empty or unreadable text leaves the baseline as it was and returns false. */
  restore(text: string): boolean {
    const body = text.startsWith('\uFEFF') ? text.slice(1) : text
    if (body.trim() === '') return false
    let parsed: unknown
    try {
      parsed = JSON.parse(body)
    } catch {
      return false
    }
    if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return false
    for (const [key, value] of Object.entries(parsed as Record<string, unknown>)) {
      if (Array.isArray(value)) this.entries.set(key, new Set(value.map(String)))
    }
    return true
  }

  clear(): void {
    this.entries.clear()
  }
}

function lowestNumeric(set: ReadonlySet<string>): number | null {
  let low: number | null = null
  for (const uid of set) {
    if (!isNumber(uid)) continue
    const n = Number(uid)
    if (low === null || n < low) low = n
  }
  return low
}
