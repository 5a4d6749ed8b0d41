// The engine's preference reader as the protocol tests need it (the unit tests run without the
// WebAssembly module): the first `prefs` element's children as a key map.
import type { ElementObject } from '@/protocol/client'

function findFirst(elements: ElementObject[], tag: string): ElementObject | null {
  for (const element of elements) {
    if (element._tagName === tag) return element
    const inner = element._children ? findFirst(element._children, tag) : null
    if (inner) return inner
  }
  return null
}

export function processPrefsResponse<T>(answer: ElementObject[]): T {
  const prefs: Record<string, string> = {}
  for (const node of findFirst(answer, 'prefs')?._children ?? []) {
    prefs[node._tagName] = node._children ? '' : (node._text ?? '')
  }
  return { prefs, mailboxesSort: {} } as T
}
