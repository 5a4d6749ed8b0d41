// The native calendar store as one script for a program test: evaluated in the program's main page,
// it drives the page's `caldav` store (created in the page's own Pinia) as the calendar view does,
// through the program's real `caldav_*` commands. Each entry answers {ok, value} or {ok, error}.
import type { Pinia } from 'pinia'
import { messageOf } from '@/bridge/failure'
import { listAccounts } from '@/bridge/imap'
import { useCaldavStore, type NativeEvent, type NativeEventInput } from '@/stores/caldav'

interface MountedApp {
  __vue_app__: { config: { globalProperties: { $pinia: Pinia } } }
}

const store = () => {
  const root = document.querySelector('[data-v-app]') as unknown as MountedApp
  return useCaldavStore(root.__vue_app__.config.globalProperties.$pinia)
}

function read(id: string): NativeEvent {
  const found = store().events.find((e) => e.id === id || e.uid === id)
  if (!found) throw new Error(`no listed event ${id}`)
  return found
}

const outcome = async <T>(run: () => Promise<T>) => {
  try {
    return { ok: true, value: await run() }
  } catch (err) {
    return { ok: false, error: messageOf(err) }
  }
}

const driver = {
  /** Discovers the accounts' calendars and fetches the month of `isoDate`. */
  discover: (isoDate: string) =>
    outcome(async () => {
      await store().discover(await listAccounts())
      await store().fetchEvents(new Date(isoDate), 'month')
      return store().calendars.map((c) => ({ path: c.path, name: c.name, enabled: c.enabled }))
    }),
  events: () =>
    outcome(async () =>
      store().events.map((e) => ({
        id: e.id,
        uid: e.uid,
        title: e.title,
        start: e.start,
        end: e.end,
        recurrenceId: e.recurrenceId,
        etag: e.etag,
      })),
    ),
  create: (path: string, input: NativeEventInput) =>
    outcome(() => store().createEvent(path, input)),
  update: (id: string, input: NativeEventInput) =>
    outcome(async () => {
      await store().updateEvent(read(id), input)
      return true
    }),
  remove: (id: string) =>
    outcome(async () => {
      await store().deleteEvent(read(id))
      return true
    }),
  refetch: () => outcome(() => store().refetch()),
}

;(window as unknown as { __caldavDriver: typeof driver }).__caldavDriver = driver
