// The folders the notification filters list per account: the server's own from the mail tree,
// an IMAP account's from its mailbox list, each with the attributes that decide its default.
import type { MailboxInfo } from '@/bridge/imapTypes'
import type { MailFolder } from '@/services/mail/types'

export interface NotifyFolderRow {
  path: string
  /** The name indented two spaces per level. */
  label: string
  attributes: string[]
}

const SPECIAL_TYPES = new Set(['inbox', 'sent', 'drafts', 'trash', 'junk', 'archive'])

const KINDS: readonly [string, string][] = [
  ['sent', 'Sent'],
  ['drafts', 'Drafts'],
  ['trash', 'Trash'],
  ['junk', 'Junk'],
  ['archive', 'Archive'],
  ['all', 'All Mail'],
  ['important', 'Important'],
  ['flagged', 'Flagged'],
]

/** An attribute without its backslash, lower-cased ("\\Sent" → "sent"). */
const bare = (attribute: string): string => attribute.replace(/^\\/, '').toLowerCase()

/** The special kind a folder's attributes name, or "" for an ordinary folder. */
export function specialKind(attributes: readonly string[]): string {
  const names = attributes.map(bare)
  return KINDS.find(([attr]) => names.includes(attr))?.[1] ?? ''
}

/** The server folders of the mail tree, the shared-folder roots and what lies under them left out. */
export function serverNotifyRows(tree: readonly MailFolder[], depth = 0): NotifyFolderRow[] {
  return tree.flatMap((node) => {
    if (node.isSharedRoot || node.type === 'shared-root') return []
    const row = {
      path: node.path,
      label: `${'  '.repeat(depth)}${node.name}`,
      attributes: SPECIAL_TYPES.has(node.type) ? [node.type] : [],
    }
    return [row, ...serverNotifyRows(node.children, depth + 1)]
  })
}

/** An IMAP account's mailboxes, those that cannot hold mail ("noselect") left out. */
export function imapNotifyRows(boxes: readonly MailboxInfo[], depth = 0): NotifyFolderRow[] {
  return boxes.flatMap((box) => {
    const inner = imapNotifyRows(box.children ?? [], depth + 1)
    if ((box.attributes ?? []).some((a) => bare(a) === 'noselect')) return inner
    const typed = SPECIAL_TYPES.has(box.mailbox_type) ? [box.mailbox_type] : []
    const row = {
      path: box.path,
      label: `${'  '.repeat(depth)}${box.name}`,
      attributes: [...(box.attributes ?? []).map(bare), ...typed],
    }
    return [row, ...inner]
  })
}
