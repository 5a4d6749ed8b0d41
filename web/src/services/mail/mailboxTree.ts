// The folder tree of the server account: own mailboxes at every depth, then shared folders.
import { getUserName } from './session'
import { prefText } from '@/services/prefs/serverPrefs'
import { getMailboxType, isNonMailMailbox } from './mailPrefs'
import type { MailFolder } from './types'
import { field, request } from './wire'
import { messageOf } from '@/bridge/failure'
import type { ElementObject } from '@/protocol/client'

const NON_MAIL_CLASSES = new Set([
  'IPF.Contact',
  'IPF.Appointment',
  'IPF.Task',
  'IPF.StickyNote',
  'IPF.Appointment.MeetingPlanner',
])

const TYPE_ORDER: Record<string, number> = { inbox: 0, drafts: 1, sent: 2, trash: 3, junk: 4 }

function displayName(path: string): string {
  if (path === 'INBOX') return prefText('InboxDisplay') || 'INBOX'
  if (getMailboxType(path) === 'outbox') return prefText('OutboxDisplay') || 'Outbox'
  return path.split('/').pop() ?? path
}

function record(e: ElementObject, path: string, owner?: string): MailFolder {
  const node: MailFolder = {
    name: owner ? (path.split('/').pop() ?? path) : displayName(path),
    path,
    messages: Number(field(e, 'Messages') ?? 0) || 0,
    unseen: Number(field(e, 'Unseen') ?? 0) || 0,
    mailboxClass: field(e, 'mailboxClass') ?? field(e, 'class') ?? '',
    type: owner ? 'folder' : getMailboxType(path),
    encrypted: (field(e, 'encrypted') ?? '') === 'yes' || field(e, 'encrypted') === 'true',
    children: [],
  }
  if (owner) node.owner = owner
  return node
}

function nest(records: MailFolder[]): MailFolder[] {
  const byPath = new Map(records.map((r) => [r.path, r]))
  const top: MailFolder[] = []
  for (const r of records) {
    const cut = r.path.lastIndexOf('/')
    const parent = cut > 0 ? byPath.get(r.path.slice(0, cut)) : undefined
    if (parent) parent.children.push(r)
    else top.push(r)
  }
  return top
}

function ownerOf(path: string): string {
  const slash = path.indexOf('/')
  let owner = path.slice(1, slash < 0 ? undefined : slash)
  if (!owner.includes('@')) {
    const domain = getUserName().split('@')[1]
    if (domain) owner = `${owner}@${domain}`
  }
  return owner
}

async function sharedFolders(known: Set<string>): Promise<Map<string, MailFolder[]>> {
  const byOwner = new Map<string, MailFolder[]>()
  const subs = await request('mailboxSubList', {})
  for (const sub of subs) {
    const subscribed = field(sub, 'mailbox') ?? sub._text ?? ''
    if (!subscribed.startsWith('~') || known.has(subscribed)) continue
    const owner = ownerOf(subscribed)
    const slash = subscribed.indexOf('/')
    const path = `~${owner}${slash < 0 ? '' : subscribed.slice(slash)}`
    try {
      const answer = await request('mailboxList', { filter: path })
      for (const e of answer) {
        if (NON_MAIL_CLASSES.has(field(e, 'mailboxClass') ?? '')) continue
        const list = byOwner.get(owner) ?? []
        list.push(record(e, field(e, 'mailbox') ?? path, owner))
        byOwner.set(owner, list)
      }
    } catch (err) {
      console.warn('[Mail] shared folder gone, unsubscribing:', subscribed, messageOf(err, ''))
      await request('mailboxSubUpdate', { mode: 'remove', mailbox: subscribed }).catch(
        () => undefined,
      )
    }
  }
  return byOwner
}

/** The whole tree: every level of the own mailboxes, then "Shared Folders" when any exist. */
export async function getMailboxes(): Promise<MailFolder[]> {
  const started = performance.now()
  const answer = await request('mailboxList', { filter: '*', pureFolder: 'yes' })
  const records: MailFolder[] = []
  const seen = new Set<string>()
  for (const e of answer) {
    const path = field(e, 'mailbox') ?? ''
    if (!path || seen.has(path) || path.startsWith('~')) continue
    seen.add(path)
    if (NON_MAIL_CLASSES.has(field(e, 'mailboxClass') ?? '') || isNonMailMailbox(path)) continue
    records.push(record(e, path))
  }
  const locales = prefText('MailboxSortLocales') || undefined
  const tree = nest(records).sort(
    (a, b) =>
      (TYPE_ORDER[a.type] ?? 999) - (TYPE_ORDER[b.type] ?? 999) ||
      a.name.localeCompare(b.name, locales),
  )
  const shared = await sharedFolders(seen)
  if (shared.size > 0) {
    const owners: MailFolder[] = [...shared.entries()].map(([owner, folders]) => {
      const children = nest(folders)
      return {
        name: owner.split('@')[0] ?? owner,
        path: `$shared:${owner}$`,
        messages: 0,
        unseen: folders.reduce((n, f) => n + f.unseen, 0),
        mailboxClass: '',
        type: 'shared-owner',
        encrypted: false,
        children,
        owner,
        isOwnerNode: true,
      }
    })
    tree.push({
      name: 'Shared Folders',
      path: '$shared$',
      messages: 0,
      unseen: owners.reduce((n, o) => n + o.unseen, 0),
      mailboxClass: '',
      type: 'shared-root',
      encrypted: false,
      children: owners,
      isSharedRoot: true,
    })
  }
  console.log(
    `[BOOT-TIMING] getMailboxes total=${Math.round(performance.now() - started)}ms tree=${tree.length}`,
  )
  return tree
}
