// The contacts side's state beside the mailboxes, per world (keyed by its user map, which a reset
// replaces): recent addresses per user, added directory entries, the cards written with
// `contactAppend` as they were sent, and how the contacts index answers.
const states = new WeakMap()

export function contactsState(world) {
  let s = states.get(world.users)
  if (!s) {
    s = {
      recent: new Map(),
      directory: [],
      appended: [],
      index: { withhold: false, silent: false },
    }
    states.set(world.users, s)
  }
  return s
}
