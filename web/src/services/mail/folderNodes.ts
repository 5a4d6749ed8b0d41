// Reading and adjusting the server folder tree (`mailboxes`): a node by path, the unseen
// counters moved by this session's own changes, and the folders a catch-up walks.
import { isServerPath } from './folderPaths'
import type { MailFolder } from './types'

/** The node of a path, searched depth-first; null when the tree has none. */
export function findNode(nodes: readonly MailFolder[], path: string): MailFolder | null {
  for (const n of nodes) {
    if (n.path === path) return n
    const inner = findNode(n.children, path)
    if (inner) return inner
  }
  return null
}

/** Moves folders' unseen counters by the given deltas (never below 0); true when one moved. */
export function shiftUnseen(nodes: readonly MailFolder[], changes: Map<string, number>): boolean {
  let changed = false
  for (const [folder, delta] of changes) {
    const node = findNode(nodes, folder)
    if (!node || delta === 0) continue
    node.unseen = Math.max(0, node.unseen + delta)
    changed = true
  }
  return changed
}

export const negated = (m: Map<string, number>): Map<string, number> =>
  new Map([...m].map(([k, v]) => [k, -v]))

/** The server folders of the tree, the synthetic shared nodes left out. */
export function serverFolders(nodes: readonly MailFolder[]): string[] {
  return nodes.flatMap((n) => [
    ...(isServerPath(n.path) ? [n.path] : []),
    ...serverFolders(n.children),
  ])
}
