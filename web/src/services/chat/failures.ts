// How the chat classifies the server's failures.
import { messageOf } from '@/bridge/failure'

/**
 * A history read that failed because the log does not exist: the history is complete. The server
 * tells it in the text of the failure ("… not found", "unknown …"), whatever kind it was given.
 */
export function isMissingLog(err: unknown): boolean {
  return /not found|unknown/i.test(messageOf(err, ''))
}
