// The address-book tree: the main contact mailbox with its sub-folders, the other roots, the
// directories, other users' shared folders by owner, and the recent addresses last.
import { currentVEXMOClient, type ElementObject } from '@/protocol/client'
import { processDirectoryBooks } from '@/engine/readers'
import { getPrefs, prefText } from '@/services/prefs/serverPrefs'
import { CONTACT_CLASS, contactsBox, fieldOf, listContactMailboxes, request } from './server'
import type { ContactFolder } from './types'

export const SHARED_ROOT = '$shared$'
export const RECENT_PATH = '$recent$'
export const directoryPath = (baseDN: string) => `$directory:${baseDN}$`

export interface ListedMailbox {
  path: string
  count: number
}

const parentOf = (path: string) => path.split('/').slice(0, -1).join('/')
const lastSegment = (path: string) => path.split('/').pop() ?? path

/** The contact folders of the own tree in order: the main one, its sub-folders by path, then each
 * other root with its sub-folders. `hasChildren` and `expanded` are set from the list. */
export function ownFolders(
  main: ListedMailbox,
  mainSubs: ListedMailbox[],
  roots: { root: ListedMailbox; subs: ListedMailbox[] }[],
  expanded: ReadonlySet<string>,
): ContactFolder[] {
  const folder = (m: ListedMailbox, depth: number): ContactFolder => ({
    path: m.path,
    name: lastSegment(m.path),
    type: 'contacts',
    depth,
    count: m.count,
    parentPath: depth > 0 ? parentOf(m.path) : undefined,
  })
  const sorted = (subs: ListedMailbox[]) =>
    [...subs].sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0))
  const list: ContactFolder[] = [
    folder(main, 0),
    ...sorted(mainSubs).map((m) => folder(m, m.path.split('/').length - 1)),
  ]
  for (const { root, subs } of roots) {
    list.push(folder(root, 0))
    for (const m of sorted(subs)) list.push(folder(m, m.path.split('/').length - 1))
  }
  for (const f of list) {
    f.hasChildren = list.some((o) => o.parentPath === f.path)
    f.expanded = expanded.has(f.path)
  }
  return list
}

/** The directories: the user's directory books, else the domain directory. */
export function directoryFolders(books: { baseDN: string; name: string }[]): ContactFolder[] {
  const list = books.length ? books : [{ baseDN: '$domain$', name: 'Domain Directory' }]
  return list.map((b) => ({
    path: directoryPath(b.baseDN),
    name: b.name,
    type: 'domain',
    baseDN: b.baseDN,
    depth: 0,
    count: 0,
  }))
}

/** "~bob/Team" → "bob@<domain>"; an owner with "@" stays as it is. */
export function ownerOf(path: string, domain: string): string {
  const owner = path.slice(1).split('/')[0] ?? ''
  return owner.includes('@') || !domain ? owner : `${owner}@${domain}`
}

/** The shared root with one node per owner and their folders as children. */
export function sharedFolders(
  shared: { path: string; owner: string; count: number }[],
  expanded: ReadonlySet<string>,
): ContactFolder[] {
  if (shared.length === 0) return []
  const owners = [...new Set(shared.map((s) => s.owner))]
  const ownerNodes: ContactFolder[] = owners.map((owner) => {
    const children: ContactFolder[] = shared
      .filter((s) => s.owner === owner)
      .map((s) => ({
        path: s.path,
        name: s.path.split('/').slice(1).join('/') || s.path,
        type: 'contacts',
        depth: 2,
        count: s.count,
        owner,
      }))
    const path = `$shared:${owner}$`
    return {
      path,
      name: owner.split('@')[0] ?? owner,
      type: 'shared-owner',
      depth: 1,
      owner,
      count: children.reduce((n, c) => n + c.count, 0),
      children,
      hasChildren: true,
      expanded: expanded.has(path),
    }
  })
  return [
    {
      path: SHARED_ROOT,
      name: 'Shared Folders',
      type: 'shared-root',
      depth: 0,
      count: ownerNodes.reduce((n, o) => n + o.count, 0),
      children: ownerNodes,
      hasChildren: true,
      expanded: expanded.has(SHARED_ROOT),
    },
  ]
}

export const recentFolder = (): ContactFolder => ({
  path: RECENT_PATH,
  name: 'Recent',
  type: 'recent',
  depth: 0,
  count: 0,
})

/** The folders shown: those below a collapsed folder are left out; the shared root and its owner
 * nodes show their children only when expanded. */
export function visibleFolderList(folders: ContactFolder[]): ContactFolder[] {
  const out: ContactFolder[] = []
  const collapsed: string[] = []
  for (const f of folders) {
    if (f.type === 'shared-root') {
      out.push(f)
      if (!f.expanded) continue
      for (const owner of f.children ?? []) {
        out.push(owner)
        if (owner.expanded) out.push(...(owner.children ?? []))
      }
      continue
    }
    if (collapsed.some((c) => f.path.startsWith(`${c}/`))) continue
    out.push(f)
    if (f.hasChildren && !f.expanded) collapsed.push(f.path)
  }
  return out
}

const listed = (e: ElementObject): ListedMailbox => ({
  path: String(e.mailbox),
  count: Number(fieldOf(e, 'Messages') || 0) || 0,
})

async function subfolders(path: string): Promise<ListedMailbox[]> {
  const out: ListedMailbox[] = []
  for (const filter of [`${path}/%`, `${path}/%/%`]) {
    for (const e of await listContactMailboxes(filter)) {
      const m = listed(e)
      if (!out.some((o) => o.path === m.path)) out.push(m)
    }
  }
  return out
}

function directoryBooks(): { baseDN: string; name: string }[] {
  const books = getPrefs().DirectoryBooks
  const prefs: ElementObject = {
    _tagName: 'prefs',
    _children: [
      ...(books && typeof books === 'object' ? [books as unknown as ElementObject] : []),
      { _tagName: 'EnableDomainBooks', _text: prefText('EnableDomainBooks') },
    ],
  }
  const read = processDirectoryBooks<unknown>([prefs])
  return Array.isArray(read) ? (read as { baseDN: string; name: string }[]) : []
}

async function sharedMailboxes(known: Set<string>, domain: string) {
  const out: { path: string; owner: string; count: number }[] = []
  try {
    const subs = await request('mailboxSubList', {})
    const names = subs
      .map((e) => String(e.mailbox ?? e._text ?? ''))
      .filter((n) => n.startsWith('~') && !known.has(n))
    for (const name of names) {
      try {
        for (const e of await listContactMailboxes(name, false)) {
          if (fieldOf(e, 'Class') !== CONTACT_CLASS) continue
          const m = listed(e)
          if (out.some((o) => o.path === m.path)) continue
          out.push({ ...m, owner: ownerOf(m.path, domain) })
        }
      } catch (err) {
        console.warn('[Contacts] Failed to look up shared folder', name, err)
      }
    }
  } catch (err) {
    console.warn('[Contacts] Failed to list subscriptions:', err)
  }
  return out
}

/** Reads the whole tree from the server. */
export async function loadFolderTree(expanded: ReadonlySet<string>): Promise<ContactFolder[]> {
  const user = currentVEXMOClient()?.getUserName() ?? ''
  const userDomain = user.includes('@') ? user.split('@')[1]! : ''
  const main = contactsBox()
  const top = (await listContactMailboxes('%')).map(listed)
  const mainEntry = top.find((m) => m.path === main) ?? { path: main, count: 0 }
  let mainSubs: ListedMailbox[] = []
  try {
    mainSubs = await subfolders(main)
  } catch (err) {
    console.error('[Contacts] Failed to load subfolders:', err)
  }
  const roots: { root: ListedMailbox; subs: ListedMailbox[] }[] = []
  for (const root of top.filter((m) => m.path !== main && m.path !== SHARED_ROOT)) {
    let subs: ListedMailbox[] = []
    try {
      subs = await subfolders(root.path)
    } catch {
      // a root whose sub-folders cannot be listed is shown alone
    }
    roots.push({ root, subs })
  }
  const own = ownFolders(mainEntry, mainSubs, roots, expanded)
  const shared = await sharedMailboxes(new Set(own.map((f) => f.path)), userDomain)
  return [
    ...own,
    ...directoryFolders(directoryBooks()),
    ...sharedFolders(shared, expanded),
    recentFolder(),
  ]
}
