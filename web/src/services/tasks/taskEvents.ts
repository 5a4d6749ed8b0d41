// What the task screens hear from the server: mailbox changes and the task lists' reports.
import { currentVEXMOClient, type ElementObject } from '@/protocol/client'

export type Unsubscribe = () => void

const mailboxOf = (e: ElementObject) => (typeof e.mailbox === 'string' ? e.mailbox : '')

/** Calls `changed` with the path of each mailbox the server reports as changed; null without a
 * signed-in client. */
export function watchMailboxChanges(changed: (mailbox: string) => void): Unsubscribe | null {
  const client = currentVEXMOClient()
  if (!client) return null
  return client.onAsync('mailboxModified', (e) => changed(mailboxOf(e)))
}

/** Calls `reported` on each `calendarReport` of an open list; null without a signed-in client. */
export function watchCalendarReports(reported: () => void): Unsubscribe | null {
  const client = currentVEXMOClient()
  if (!client || !client.isConnected()) return null
  return client.onAsync('calendarReport', () => reported())
}

/** The signed-in user's name ('' before a sign-in). */
export const signedInUser = (): string => currentVEXMOClient()?.getUserName() ?? ''
