// The mail goes on without the cache and the sync rows: their failed writes are logged only.
import { logFailure } from '@/bridge/failure'

export const cacheWriteFailed = logFailure('[Mail] cache write failed:')
export const syncRowsWriteFailed = logFailure('[Mail] sync rows write failed:')
