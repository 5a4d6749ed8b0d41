import { classifyText, Failure } from '@/bridge/failure'
import { FOLDER_HANDLE_STALE_EVENT } from './events'
import { parseXmlDocument, toElementObject, type ElementObject } from './xml'

/**
 * Reads the answer of one request: statuses (`response` or any `errorText`) are remembered, the
 * elements carrying the request's id are its data, elements without id go to the asynchronous
 * dispatch at once, others are ignored. A remembered error is raised after the loop, as the
 * `Failure` its text names.
 */
export function readAnswer(
  text: string,
  id: string,
  dispatchAsync: (element: ElementObject) => void,
  onItem?: (element: ElementObject) => void,
): ElementObject[] {
  const doc = parseXmlDocument(text)
  const data: ElementObject[] = []
  let error: string | null = null
  for (const child of Array.from(doc.documentElement.children)) {
    const errorText = child.getAttribute('errorText')
    if (child.tagName === 'response' || errorText !== null) {
      if (errorText !== null) error = errorText || 'Unknown error'
      continue
    }
    const childId = child.getAttribute('id')
    const element = toElementObject(child)
    if (childId === null) {
      dispatchAsync(element)
    } else if (childId === id) {
      data.push(element)
      onItem?.(element)
    }
  }
  if (error !== null) {
    const failure = new Failure(classifyText(error), error)
    if (failure.kind === 'folderNotOpened') {
      window.dispatchEvent(new Event(FOLDER_HANDLE_STALE_EVENT))
    }
    throw failure
  }
  return data
}

/** The first error text of a document's root children, or null. */
export function firstErrorText(doc: Document, fallback: string): string | null {
  for (const child of Array.from(doc.documentElement.children)) {
    const errorText = child.getAttribute('errorText')
    if (errorText !== null) return errorText || fallback
  }
  return null
}
