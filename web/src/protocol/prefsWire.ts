import { getVEXMOClient, type ElementObject } from './client'
import { escapeXmlText } from './xml'

/**
 * Reads one preference node holding a JSON record; null when the server has none. The JSON text
 * is stored with "&", "<" and ">" escaped, so the server hands back exactly the text written.
 */
export async function prefsRead(node: string): Promise<Record<string, unknown> | null> {
  const { data } = await getVEXMOClient().request('prefsRead', {
    body: `<name>${escapeXmlText(node)}</name>`,
  })
  const text = findNodeText(data, node)
  if (text === null || text === '') return null
  const parsed: unknown = JSON.parse(text)
  return parsed && typeof parsed === 'object' && !Array.isArray(parsed)
    ? (parsed as Record<string, unknown>)
    : null
}

/** Stores a JSON record as the text of one preference node. */
export async function prefsStore(node: string, record: Record<string, unknown>): Promise<void> {
  const json = escapeXmlText(JSON.stringify(record))
  await getVEXMOClient().request('prefsStore', { body: `<${node}>${json}</${node}>` })
}

function findNodeText(elements: ElementObject[], node: string): string | null {
  for (const element of elements) {
    if (element._tagName === node) return element._text ?? ''
    if (element._children) {
      const inner = findNodeText(element._children, node)
      if (inner !== null) return inner
    }
  }
  return null
}
