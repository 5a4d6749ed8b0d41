// The server opens an event calendar under a session name "<mailbox>-CM-<n>"; one per calendar.
import { isKind } from '@/bridge/failure'
import { getVEXMOClient } from '@/protocol/client'

const sessions = new Map<string, { session: string; mailbox: string }>()
let counter = 0

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))

async function open(mailbox: string): Promise<string> {
  const session = `${mailbox}-CM-${counter}`
  counter += 1
  const request = () =>
    getVEXMOClient().request('calendarOpen', { mailbox, calendar: session, encrypted: 'false' })
  try {
    await request()
  } catch (err) {
    if (!isKind(err, 'alreadyOpen')) throw err
    await getVEXMOClient()
      .request('calendarClose', { calendar: session })
      .catch(() => undefined) // the name is opened again right after
    await pause(50)
    await request()
  }
  sessions.set(mailbox, { session, mailbox })
  return session
}

/** The calendar's session name, opening one on first use (or anew with `forceNew`). */
export async function getCalendarSession(mailbox: string, forceNew = false): Promise<string> {
  if (forceNew) sessions.delete(mailbox)
  return sessions.get(mailbox)?.session ?? open(mailbox)
}

/** Closes the calendar's session; a failure is of no interest to a calendar going away. */
export async function calendarClose(mailbox: string): Promise<void> {
  const entry = sessions.get(mailbox)
  sessions.delete(mailbox)
  if (!entry) return
  await getVEXMOClient()
    .request('calendarClose', { calendar: entry.session })
    .catch(() => undefined) // the calendar is renamed or removed next; its session ends with it
}

/** Forgets the session without telling the server (it reported it as not opened). */
export function invalidateSession(mailbox: string): void {
  sessions.delete(mailbox)
}

/** Sign-out: every session forgotten, the counter from 0 again. */
export function clearCalendarSessions(): void {
  sessions.clear()
  counter = 0
}

/** Runs a request on the calendar's session; a session the server does not know is reopened once. */
export async function onCalendarSession<T>(
  mailbox: string,
  run: (session: string) => Promise<T>,
): Promise<T> {
  try {
    return await run(await getCalendarSession(mailbox))
  } catch (err) {
    if (!isKind(err, 'calendarNotOpened')) throw err
    invalidateSession(mailbox)
    return run(await getCalendarSession(mailbox))
  }
}
