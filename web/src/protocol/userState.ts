/**
 * The owners of per-user state: every module that keeps something of the signed-in user (caches,
 * open handles, timers, store state) names itself here once, with how to drop that state and how
 * to tell that it holds none. Sign-out drops every owner whole, in the order they named
 * themselves.
 */
export interface UserStateOwner {
  /** Forgets everything of the user (closes what it holds open). */
  drop: () => unknown
  /** Whether the module holds nothing of a user. */
  isEmpty: () => boolean
}

const owners: { name: string; owner: UserStateOwner }[] = []

/** Names an owner. A name already present keeps its place and takes the new owner. */
export function ownUserState(name: string, owner: UserStateOwner): void {
  const existing = owners.find((e) => e.name === name)
  if (existing) existing.owner = owner
  else owners.push({ name, owner })
}

/** Drops every owner's state in order; a failing drop is logged and the next still runs. */
export async function dropUserState(): Promise<void> {
  for (const { name, owner } of [...owners]) {
    try {
      await owner.drop()
    } catch (err) {
      console.error(`[Cleanup] Error in ${name}:`, err)
    }
  }
}

/** The names of the owners, each with whether it holds something now. */
export function userStateOwners(): { name: string; empty: boolean }[] {
  return owners.map(({ name, owner }) => ({ name, empty: owner.isEmpty() }))
}
