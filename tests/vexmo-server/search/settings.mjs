// What tests set for the search side; a world reset drops it (keyed by the world's user map).
const settings = new WeakMap()

export function searchSettings(world) {
  let s = settings.get(world.users)
  if (!s) {
    s = {
      // mail.db: "current" (flag names), "positional" (flags as letters by position) or "old"
      // (an earlier layout: compact flags with "_", no size column, no attachment content)
      layout: 'current',
      // the search task: results per event, pause between events, entries sent twice, and a
      // task that never finishes
      batch: 50,
      delayMs: 0,
      duplicates: false,
      stall: false,
    }
    settings.set(world.users, s)
  }
  return s
}
