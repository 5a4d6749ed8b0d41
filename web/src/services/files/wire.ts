// The storage requests' common parts: the client, the signed-in user and element fields.
import { getVEXMOClient, type ElementObject, type RequestAttributes } from '@/protocol/client'
import { lockOwnerOf } from './paths'
import { serverBaseUrl } from '@/protocol/serverBase'

export type { ElementObject }

export async function fileRequest(
  operation: string,
  attributes: RequestAttributes = {},
): Promise<ElementObject[]> {
  return (await getVEXMOClient().request(operation, attributes)).data
}

export const sessionId = (): string => getVEXMOClient().getSessionId()
export const userName = (): string => getVEXMOClient().getUserName()

/** The host name of the groupware server (the page's own when the address does not parse). */
export function serverHostName(): string {
  try {
    return new URL(serverBaseUrl()).hostname
  } catch {
    return window.location.hostname
  }
}

/** The signed-in user as a lock owner. */
export const lockOwner = (): string => lockOwnerOf(userName(), serverHostName())

/** An attribute, else the text of a child element of that name. */
export function field(element: ElementObject | undefined, name: string): string | undefined {
  if (!element) return undefined
  const value = element[name]
  if (typeof value === 'string') return value
  const child = element._children?.find((c) => c._tagName === name)
  return child ? (child._text ?? '') : undefined
}

export const childOf = (
  element: ElementObject | undefined,
  tag: string,
): ElementObject | undefined => element?._children?.find((c) => c._tagName === tag)

/** Every element named `tag` in the answer, at any depth. */
export function allNamed(elements: readonly ElementObject[], tag: string): ElementObject[] {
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
