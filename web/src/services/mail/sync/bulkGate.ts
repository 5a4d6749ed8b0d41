// The bulk gate as the mail code uses it: the protocol client's gate, plus the folder syncs that
// were asked for while it was closed, requested when it opens.
import {
  beginBulkOperation as beginGate,
  endBulkOperation as endGate,
  isBulkOperationActive,
} from '@/protocol/bulkGate'

let depth = 0
const deferred = new Set<string>()
let onOpen: (folders: string[]) => void = () => undefined

export { isBulkOperationActive }

export function beginBulkOperation(): void {
  depth += 1
  beginGate()
}

export function endBulkOperation(): void {
  if (depth > 0) depth -= 1
  const folders = depth === 0 ? [...deferred] : []
  deferred.clear()
  endGate()
  // the deferred syncs start their timers now; the queued requests go out first
  if (folders.length > 0) onOpen(folders)
}

/** Remembers a folder whose sync waits for the gate. */
export function deferFolderSync(folder: string): void {
  deferred.add(folder)
}

/** Who requests the deferred syncs (the offline sync registers itself). */
export function onBulkGateOpen(fn: (folders: string[]) => void): void {
  onOpen = fn
}
