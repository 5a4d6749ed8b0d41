// Loaded into the page by the native calendar tests: signs in with the page's own client, then
// drives the native calendar store as the calendar view does, on the bridge stand-in's answers.
import type { AccountConfig } from '@/bridge/imap'
import { messageOf } from '@/bridge/failure'
import { getVEXMOClient } from '@/protocol/client'
import { useCaldavStore, type NativeEventInput } from '@/stores/caldav'

export { signIn } from '../mail/pageDriver'

/** Discovers the accounts' calendars and fetches the month of `isoDate`. */
export async function discover(accounts: AccountConfig[], isoDate: string) {
  const store = useCaldavStore()
  await store.discover(accounts)
  await store.fetchEvents(new Date(isoDate), 'month')
  return store.calendars.map((c) => ({ path: c.path, name: c.name, enabled: c.enabled }))
}

export async function create(calendarPath: string, input: NativeEventInput) {
  return useCaldavStore().createEvent(calendarPath, input)
}

export function shownEvents() {
  return useCaldavStore().events.map((e) => ({ uid: e.uid, title: e.title, start: e.start }))
}

/** Sends a request through the page's groupware client; its failure text, or "sent". */
export async function serverRequest(operation: string, attributes: Record<string, string>) {
  try {
    await getVEXMOClient().request(operation, attributes)
    return 'sent'
  } catch (err) {
    return messageOf(err)
  }
}
