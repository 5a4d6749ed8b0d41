import type { ElementObject } from '@/protocol/client'

export interface MailboxSort {
  field: string
  order: string
}

export type PrefValue = string | ElementObject

export interface PrefsAnswer {
  prefs: Record<string, PrefValue>
  mailboxesSort: Record<string, MailboxSort>
}

function findFirst(elements: ElementObject[], tag: string): ElementObject | null {
  for (const element of elements) {
    if (element._tagName === tag) return element
    const inner = element._children ? findFirst(element._children, tag) : null
    if (inner) return inner
  }
  return null
}

function subKeyText(element: ElementObject, key: string): string | undefined {
  const entry = element._children?.find((c) => c._tagName === 'subKey' && c.key === key)
  return entry ? (entry._text ?? '') : undefined
}

function mailboxesSort(element: ElementObject): Record<string, MailboxSort> {
  const out: Record<string, MailboxSort> = {}
  for (const entry of element._children ?? []) {
    const name = entry._tagName === 'subKey' && entry.key ? String(entry.key) : entry._tagName
    out[name] = {
      field: subKeyText(entry, 'field') || 'INTERNALDATE',
      order: subKeyText(entry, 'order') || 'desc',
    }
  }
  return out
}

/**
 * The first `prefs` element's children: each a preference with its text (empty for a node with
 * children; `DirectoryBooks` kept as its element), `MailboxesSort` as the per-mailbox sort map,
 * and the `presence` node's `presence` sub-key as `CanonicalPresence`.
 */
export function readPrefsAnswer(answer: ElementObject[]): PrefsAnswer {
  const prefs: Record<string, PrefValue> = {}
  let sort: Record<string, MailboxSort> = {}
  const holder = findFirst(answer, 'prefs')
  for (const node of holder?._children ?? []) {
    if (node._tagName === 'MailboxesSort') sort = mailboxesSort(node)
    else if (node._tagName === 'DirectoryBooks') prefs.DirectoryBooks = node
    else prefs[node._tagName] = node._children ? '' : (node._text ?? '')
    if (node._tagName === 'presence') {
      const canonical = subKeyText(node, 'presence')
      if (canonical !== undefined) prefs.CanonicalPresence = canonical
    }
  }
  return { prefs, mailboxesSort: sort }
}
