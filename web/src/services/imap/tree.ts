// The folder tree of an IMAP account: nesting by the account's delimiter and the paths of the
// folder dialogs.
import type { MailboxInfo } from '@/bridge/imap'

export interface ImapTreeNode {
  mailbox: MailboxInfo
  children: ImapTreeNode[]
}

/** Types whose folders cannot be renamed or deleted. */
export const PROTECTED_TYPES: ReadonlySet<string> = new Set([
  'inbox',
  'sent',
  'drafts',
  'trash',
  'junk',
  'archive',
])

export const isProtected = (m: MailboxInfo): boolean => PROTECTED_TYPES.has(m.mailbox_type)

/** The row indent of a depth, in pixels. */
export const rowIndent = (depth: number): number => 8 + 14 * depth

/** The parent path of a path (null at the top level). */
export function parentPath(path: string, delimiter: string): string | null {
  if (!delimiter) return null
  const at = path.lastIndexOf(delimiter)
  return at > 0 ? path.slice(0, at) : null
}

const byName = (a: ImapTreeNode, b: ImapTreeNode) => a.mailbox.name.localeCompare(b.mailbox.name)

/**
 * A mailbox whose parent path is itself a mailbox becomes that mailbox's child; every other one
 * is a top node. Siblings are sorted by name.
 */
export function buildTree(mailboxes: readonly MailboxInfo[], delimiter: string): ImapTreeNode[] {
  const nodes = new Map<string, ImapTreeNode>()
  for (const m of mailboxes) nodes.set(m.path, { mailbox: m, children: [] })
  const top: ImapTreeNode[] = []
  for (const node of nodes.values()) {
    const parent = parentPath(node.mailbox.path, delimiter)
    const into = parent !== null ? nodes.get(parent) : undefined
    if (into && into !== node) into.children.push(node)
    else top.push(node)
  }
  const sort = (list: ImapTreeNode[]) => {
    list.sort(byName)
    for (const n of list) sort(n.children)
  }
  sort(top)
  return top
}

/** Every ancestor path of a mailbox that the tree has, nearest last. */
export function ancestorPaths(path: string, delimiter: string): string[] {
  const out: string[] = []
  let p = parentPath(path, delimiter)
  while (p !== null) {
    out.unshift(p)
    p = parentPath(p, delimiter)
  }
  return out
}

/** The new folder's path: the name at the top, else parent, delimiter, name. */
export const newFolderPath = (parent: string | null, name: string, delimiter: string): string =>
  parent ? `${parent}${delimiter}${name}` : name

/** The path after renaming: the last segment replaced. */
export function renamedPath(path: string, newName: string, delimiter: string): string {
  const parent = parentPath(path, delimiter)
  return parent !== null ? `${parent}${delimiter}${newName}` : newName
}

/** The mailboxes below a path (any depth). */
export const descendantsOf = (
  mailboxes: readonly MailboxInfo[],
  path: string,
  delimiter: string,
): MailboxInfo[] => mailboxes.filter((m) => m.path.startsWith(`${path}${delimiter}`))

/** The delete confirmation's body and whether the delete is recursive. */
export function deletePlan(
  mailboxes: readonly MailboxInfo[],
  path: string,
  delimiter: string,
): { recursive: boolean; body: string } {
  const k = descendantsOf(mailboxes, path, delimiter).length
  if (k > 0) {
    return {
      recursive: true,
      body: `This will delete the folder AND ${k} subfolder(s). All messages inside will be removed.`,
    }
  }
  return {
    recursive: false,
    body: 'All messages inside will be removed. This cannot be undone from zelvo-all.',
  }
}
