// Cuts a cache file's text into the pieces the page loads (cacheFileSlices.ts), off the page's main
// thread: parsing a file of tens of megabytes here holds no frame of the page.
import { cacheFileSlices, type CacheSlice } from './cacheFileSlices'

export interface CacheFileJob {
  text: string
  firstFolder: string
}

/** What the worker posts: each piece in order, then the end. */
export type CacheFileMessage = CacheSlice | { kind: 'end' }

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<CacheFileJob>) => void) | null
  postMessage(message: CacheFileMessage): void
}

scope.onmessage = (event) => {
  for (const slice of cacheFileSlices(event.data.text, event.data.firstFolder)) {
    scope.postMessage(slice)
  }
  scope.postMessage({ kind: 'end' })
}
