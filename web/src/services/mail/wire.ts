// Small helpers for the mail requests: the client, UID bodies, element fields.
import { getVEXMOClient, type ElementObject, type RequestAttributes } from '@/protocol/client'

export const client = () => getVEXMOClient()

export async function request(
  operation: string,
  attributes: RequestAttributes = {},
): Promise<ElementObject[]> {
  return (await client().request(operation, attributes)).data
}

/** A request body of one element per value: <name>value</name>. */
export function listBody(node: string, values: readonly string[]): Element {
  return client().formRequestBody({ xmlList: values.map((v) => ({ node, body: { text: v } })) })
}

/** An attribute, else the text of a child element of that name. */
export function field(element: ElementObject | undefined, name: string): string | undefined {
  if (!element) return undefined
  const value = element[name]
  if (typeof value === 'string') return value
  const child = element._children?.find((c) => c._tagName === name)
  return child ? (child._text ?? '') : undefined
}

export const sleep = (ms: number): Promise<void> => new Promise((r) => setTimeout(r, ms))
