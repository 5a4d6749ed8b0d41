/**
 * The bulk gate: while a bulk operation runs (folder synchronisation begins and ends them), ordinary
 * requests wait in a first-in first-out queue; the queue runs one request after the other once the
 * last bulk operation has ended, and stops as soon as a new one begins.
 */
interface Queued {
  run: () => Promise<void>
  reject: (err: Error) => void
}

let depth = 0
let queue: Queued[] = []
let draining = false

export const BULK_EXEMPT_OPERATIONS: ReadonlySet<string> = new Set([
  'messageMove',
  'messageCopy',
  'messageRemove',
  'mapMessageIdsToUids',
])

export function beginBulkOperation(): void {
  depth += 1
}

export function endBulkOperation(): void {
  if (depth > 0) depth -= 1
  if (depth === 0) void drain()
}

export function isBulkOperationActive(): boolean {
  return depth > 0
}

/** Runs `send` at once when no bulk operation is active, else when the queue reaches it. */
export function throughBulkGate<T>(operation: string, send: () => Promise<T>): Promise<T> {
  if (depth === 0 || BULK_EXEMPT_OPERATIONS.has(operation)) return send()
  return new Promise<T>((resolve, reject) => {
    queue.push({ run: () => send().then(resolve, reject), reject })
  })
}

async function drain(): Promise<void> {
  if (draining) return
  draining = true
  try {
    while (depth === 0 && queue.length > 0) {
      const next = queue.shift() as Queued
      await next.run()
    }
  } finally {
    draining = false
  }
}

/** Sign-out: every queued request fails. */
export function discardBulkQueue(): void {
  const pending = queue
  queue = []
  for (const item of pending) item.reject(new Error('Session teardown — queued request discarded'))
}

/** The number of requests waiting in the queue. */
export function queuedRequestCount(): number {
  return queue.length
}
