// Which native calendars are shown: the set of "<accountId>|<calendarId>" keys, kept in local
// storage as a JSON array. Until a set is stored, every calendar found is enabled and that set is
// stored; from then on the user's choice holds, an empty one (all unticked) included.
export const ENABLED_KEY = 'zelvo-caldav-enabled'

export const calendarKey = (accountId: string, calendarId: string): string =>
  `${accountId}|${calendarId}`

export interface EnabledSet {
  /** Whether a set is stored; a missing or unreadable value is none. */
  stored: boolean
  keys: Set<string>
}

export function readEnabled(storage: Storage = localStorage): EnabledSet {
  const text = storage.getItem(ENABLED_KEY)
  if (text === null) return { stored: false, keys: new Set() }
  try {
    const value: unknown = JSON.parse(text)
    if (!Array.isArray(value)) return { stored: false, keys: new Set() }
    return { stored: true, keys: new Set(value.filter((k): k is string => typeof k === 'string')) }
  } catch {
    // an unreadable value counts as none stored: the next discovery writes a fresh one
    return { stored: false, keys: new Set() }
  }
}

export function saveEnabled(keys: Iterable<string>, storage: Storage = localStorage): void {
  storage.setItem(ENABLED_KEY, JSON.stringify([...keys]))
}

/**
 * The set after a discovery found calendars with the keys `found`: with none stored yet, all of
 * them, stored; otherwise the stored set unchanged.
 */
export function enabledAfterDiscovery(
  found: string[],
  storage: Storage = localStorage,
): Set<string> {
  const current = readEnabled(storage)
  if (current.stored || found.length === 0) return current.keys
  const all = new Set(found)
  saveEnabled(all, storage)
  return all
}
