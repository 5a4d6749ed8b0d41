// The signed-in user and the session's connection, as the mail code needs them.
import { currentVEXMOClient } from '@/protocol/client'

export const getUserName = (): string => currentVEXMOClient()?.getUserName() ?? ''

/** Restarts the session's long poll when it has stopped answering; without a session nothing. */
export function kickStuckAsyncPoll(): void {
  const client = currentVEXMOClient()
  if (client?.isAsyncPollStuck()) client.kickAsyncPoll()
}
