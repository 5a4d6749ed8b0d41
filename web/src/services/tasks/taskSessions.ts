// The server opens a task list under a session name; the page keeps one per list.
import { getVEXMOClient } from '@/protocol/client'
import { isKind } from '@/bridge/failure'

const sessions = new Map<string, string>()
let counter = 0

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))

async function open(mailbox: string): Promise<string> {
  const name = `${mailbox}-TM-${counter}`
  counter += 1
  const request = () =>
    getVEXMOClient().request('calendarOpen', { mailbox, calendar: name, encrypted: 'false' })
  try {
    await request()
  } catch (err) {
    if (!isKind(err, 'alreadyOpen')) throw err
    await getVEXMOClient()
      .request('calendarClose', { calendar: name })
      .catch(() => undefined) // the name is opened again right after
    await pause(50)
    await request()
  }
  sessions.set(mailbox, name)
  return name
}

/** The list's session name, opening it on first use. */
export async function taskSession(mailbox: string): Promise<string> {
  return sessions.get(mailbox) ?? open(mailbox)
}

/** Forgets a list's session without closing it (the server reported it as not opened). */
export function forgetTaskSession(mailbox: string): void {
  sessions.delete(mailbox)
}

/** Closes a list's session on the server; a failure is of no interest to a list going away. */
export async function closeTaskSession(mailbox: string): Promise<void> {
  const name = sessions.get(mailbox)
  sessions.delete(mailbox)
  if (!name) return
  await getVEXMOClient()
    .request('calendarClose', { calendar: name })
    .catch(() => undefined) // the list is removed next; its session ends with it
}

/** Runs a request on the list's session; a session the server does not know is reopened once. */
export async function onTaskSession<T>(
  mailbox: string,
  run: (session: string) => Promise<T>,
): Promise<T> {
  try {
    return await run(await taskSession(mailbox))
  } catch (err) {
    if (!isKind(err, 'calendarNotOpened')) throw err
    forgetTaskSession(mailbox)
    return run(await taskSession(mailbox))
  }
}

/** Sign-out: every session forgotten, the counter from 0 again. */
export function resetTaskSessions(): void {
  sessions.clear()
  counter = 0
}
