// The sharing requests' common part: one request of the signed-in session, its answer elements.
import { getVEXMOClient, type ElementObject, type RequestAttributes } from '@/protocol/client'

export type { ElementObject }

export async function sharingRequest(
  operation: string,
  attributes: RequestAttributes = {},
): Promise<ElementObject[]> {
  return (await getVEXMOClient().request(operation, attributes)).data
}

export const signedInUser = (): string => getVEXMOClient().getUserName()

/** Every element named `tag` in the answer, at any depth, in document order. */
export function elementsNamed(elements: readonly ElementObject[], tag: string): ElementObject[] {
  const out: ElementObject[] = []
  const walk = (list: readonly ElementObject[]) => {
    for (const e of list) {
      if (e._tagName === tag) out.push(e)
      if (e._children) walk(e._children)
    }
  }
  walk(elements)
  return out
}
