// The contacts side's state beside the mailboxes, per world (keyed by its user map, which a reset
// replaces): recent addresses per user, added directory entries, the cards written with
// `contactAppend` as they were sent, how the contacts index answers, and the mailboxes held by
// handles of an earlier client.
const states = new WeakMap()

export function contactsState(world) {
  let s = states.get(world.users)
  if (!s) {
    s = {
      recent: new Map(),
      directory: [],
      appended: [],
      index: { withhold: false, silent: false },
      held: new Map(),
    }
    states.set(world.users, s)
  }
  return s
}
