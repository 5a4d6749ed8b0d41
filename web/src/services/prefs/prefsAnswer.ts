import type { ElementObject } from '@/protocol/client'

export interface MailboxSort {
  field: string
  order: string
}

/** A preference's value: its text, or for `DirectoryBooks` the engine's record of the element. */
export type PrefValue = string | Record<string, unknown>

/** What the engine reads from a `prefsRead` answer. */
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

/** The text of the `presence` sub-key inside the answer's `presence` node, if there is one. */
export function canonicalPresence(answer: ElementObject[]): string | undefined {
  const node = findFirst(answer, 'presence')
  const entry = node?._children?.find((c) => c._tagName === 'subKey' && c.key === 'presence')
  return entry ? (entry._text ?? '') : undefined
}
