// The selection of the message list as message references: grouped by folder (by each search
// result's mailbox while a search is active, else all in the shown folder), and changed by
// UIDs.
import type { MessageRef } from './sources/mailSource'
import type { MailMessage } from './types'

/** The selected UIDs by folder. `searchResults` is null when no search is active. */
export function selectedByFolder(
  selected: ReadonlySet<string>,
  searchResults: readonly MailMessage[] | null,
  shownFolder: string,
): Map<string, string[]> {
  const out = new Map<string, string[]>()
  if (searchResults) {
    for (const r of searchResults) {
      if (!selected.has(r.uid)) continue
      out.set(r.folder, [...(out.get(r.folder) ?? []), r.uid])
    }
    return out
  }
  if (selected.size > 0) out.set(shownFolder, [...selected])
  return out
}

export const refsOf = (groups: Map<string, string[]>): MessageRef[] =>
  [...groups].flatMap(([folder, uids]) => uids.map((uid) => ({ folder, uid })))

/** The selection with a UID added, or taken out when it was in. */
export function toggled(selected: ReadonlySet<string>, uid: string): Set<string> {
  const next = new Set(selected)
  if (next.has(uid)) next.delete(uid)
  else next.add(uid)
  return next
}

/** The selection without the UIDs of acted-on messages. */
export function without(selected: ReadonlySet<string>, refs: readonly MessageRef[]): Set<string> {
  const next = new Set(selected)
  for (const r of refs) next.delete(r.uid)
  return next
}
