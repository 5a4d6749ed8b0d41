// How the chat classifies the server's failures.
import { errorText } from '@/bridge/native'

/** A history read that failed because the log does not exist: the history is complete. */
export function isMissingLog(err: unknown): boolean {
  const text = errorText(err, '').toLowerCase()
  return text.includes('not found') || text.includes('unknown')
}
