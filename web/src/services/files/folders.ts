// The folder tree: the user's folders and the folders other users share, and subscriptions.
import type { FolderNode } from './items'
import { listFiles } from './listing'
import { allNamed, field, fileRequest } from './wire'

/** Subscribes to a folder another user shares ("~owner/…"). */
export const subscribe = (path: string) =>
  fileRequest('fileSubUpdate', { fileName: path, subscription: 'yes' })

export const unsubscribe = (path: string) =>
  fileRequest('fileSubUpdate', { fileName: path, subscription: 'no' })

const folderNode = (path: string, name: string): FolderNode => ({
  path,
  name,
  displayName: name,
  type: 'folder',
  expanded: false,
  hasChildren: true,
  children: [],
})

/** The sub-folders of a folder as tree nodes. */
export async function loadFolderChildren(path: string): Promise<FolderNode[]> {
  const items = await listFiles(path)
  return items.filter((i) => i.isDirectory).map((i) => folderNode(i.path, i.name))
}

/**
 * Opens a tree node and lists its sub-folders once: a folder known to have none is not asked
 * again, one that cannot be read shows as empty. `busy` holds the paths being listed.
 */
export async function expandFolderNode(node: FolderNode, busy: Set<string>): Promise<void> {
  node.expanded = true
  if (node.children.length > 0 || !node.hasChildren || node.type === 'sharedOwner') return
  busy.add(node.path)
  try {
    node.children = await loadFolderChildren(node.path)
  } catch (err) {
    console.warn('[Files] folder children failed:', err)
    node.children = []
  } finally {
    busy.delete(node.path)
  }
  node.hasChildren = node.children.length > 0
}

/** The subscribed folders of other users, grouped per owner; a failure gives none. */
export async function getSharedFolders(): Promise<FolderNode[]> {
  let names: string[]
  try {
    const answer = await fileRequest('fileSubList')
    names = allNamed(answer, 'fileSubscription').map((e) => field(e, 'fileName') ?? '')
  } catch (err) {
    console.warn('[files] fileSubList failed:', err)
    return []
  }
  const owners = new Map<string, FolderNode>()
  for (const name of names) {
    const m = /^~([^/]+)(?:\/(.*))?$/.exec(name)
    if (!m) continue
    const owner = m[1] as string
    const inner = (m[2] ?? '').replace(/\/+$/, '')
    const last = inner ? (inner.split('/').pop() as string) : 'Files'
    const folder: FolderNode = {
      path: name,
      name: last,
      displayName: last,
      type: 'sharedFolder',
      owner,
      expanded: false,
      hasChildren: true,
      children: [],
    }
    let group = owners.get(owner)
    if (!group) {
      const short = owner.split('@')[0] as string
      group = {
        path: `~${owner}`,
        name: short,
        displayName: short,
        type: 'sharedOwner',
        owner,
        expanded: false,
        hasChildren: true,
        children: [],
        isVirtual: true,
      }
      owners.set(owner, group)
    }
    group.children.push(folder)
  }
  return [...owners.values()]
}

/** "All Files" with the root's folders, and "Shared with me" when something is shared. */
export async function getFolderTree(): Promise<FolderNode[]> {
  const root: FolderNode = {
    path: '/',
    name: 'All Files',
    displayName: 'All Files',
    type: 'files',
    expanded: false,
    hasChildren: true,
    children: [],
  }
  try {
    const [children, shared] = await Promise.all([loadFolderChildren('/'), getSharedFolders()])
    root.children = children
    if (shared.length === 0) return [root]
    return [
      root,
      {
        path: '$shared$',
        name: 'Shared with me',
        displayName: 'Shared with me',
        type: 'sharedRoot',
        expanded: false,
        hasChildren: true,
        children: shared,
        isVirtual: true,
      },
    ]
  } catch (err) {
    console.warn('[files] folder tree failed:', err)
    return [root]
  }
}
