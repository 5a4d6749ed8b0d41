// Pairing the UIDs of moved messages with the UIDs the target folder gave them.

export interface UidPair {
  oldUid: string
  newUid: string
}

/**
 * First by Message-ID (`newUidOfId` is the target folder's mapping), then the old UIDs left, in
 * their order, with the new UIDs left, in theirs.
 */
export function pairUids(
  oldUids: readonly string[],
  newUids: readonly string[],
  messageIdOf: (oldUid: string) => string | undefined,
  newUidOfId: ReadonlyMap<string, string>,
): UidPair[] {
  const offered = new Set(newUids)
  const taken = new Set<string>()
  const pairs: UidPair[] = []
  const rest: string[] = []
  for (const oldUid of oldUids) {
    const id = messageIdOf(oldUid)
    const newUid = id ? newUidOfId.get(id) : undefined
    if (newUid && offered.has(newUid) && !taken.has(newUid)) {
      taken.add(newUid)
      pairs.push({ oldUid, newUid })
    } else rest.push(oldUid)
  }
  const free = newUids.filter((u) => !taken.has(u))
  rest.forEach((oldUid, i) => {
    const newUid = free[i]
    if (newUid) pairs.push({ oldUid, newUid })
  })
  return pairs
}

/** The pairs by position alone. */
export const pairByPosition = (oldUids: readonly string[], newUids: readonly string[]): UidPair[] =>
  oldUids.slice(0, newUids.length).map((oldUid, i) => ({ oldUid, newUid: newUids[i]! }))
