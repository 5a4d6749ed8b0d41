// A small XML element tree and its text, for request bodies built by hand.
import { escapeXml } from '@/protocol/xml'

export interface XNode {
  tag: string
  atts?: Record<string, string | undefined>
  text?: string
  children?: XNode[]
}

export const x = (
  tag: string,
  atts: Record<string, string | undefined> = {},
  content: string | XNode[] = [],
): XNode =>
  typeof content === 'string' ? { tag, atts, text: content } : { tag, atts, children: content }

export function xmlText(node: XNode): string {
  let atts = ''
  for (const [k, v] of Object.entries(node.atts ?? {})) {
    if (v !== undefined) atts += ` ${k}="${escapeXml(v)}"`
  }
  const inner =
    node.text !== undefined ? escapeXml(node.text) : (node.children ?? []).map(xmlText).join('')
  return inner ? `<${node.tag}${atts}>${inner}</${node.tag}>` : `<${node.tag}${atts}/>`
}
