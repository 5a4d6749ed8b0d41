// The calendars of the standard accounts' CalDAV servers, served by the native side.
//
// What the calendar view uses:
// - `discover()`: lists the calendars of every account with a CalDAV URL; `calendars` then holds
//   them as `NativeCalendar`s (path, name, colour, account, `enabled`). Until the user chose, every
//   calendar found is enabled; `setEnabled(key, on)` keeps the choice and fetches again.
// - `fetchEvents(date, viewType)`: the events of the enabled calendars around the view's date
//   (weeks from the user's `WeekStart`, 7 days more on both sides); `events` then holds them as
//   plain `NativeEvent`s, an occurrence of a series each. Fetches run one at a time; one asked for
//   meanwhile runs once the running one ends. `refetch()` repeats the last one.
// - `createEvent(calendarPath, input)` → uid; `updateEvent(read, input)` changes the whole event
//   `read` (from an occurrence: the whole series, which keeps its own first start); `deleteEvent(
//   read)` removes the whole event. Each sends the version it read: a stale copy fails with the
//   native side's conflict text. Each fetches again after it succeeded; failures are thrown.
// Single occurrences of a native series are not edited or removed on their own: that is a
// calendar action that goes to the groupware server, whose client refuses native paths.
import { defineStore } from 'pinia'
import { computed, ref, shallowRef } from 'vue'
import * as caldav from '@/bridge/caldav'
import type { CalendarInfo } from '@/bridge/caldav'
import { getAddressBooks, type NativeAddressBook } from '@/bridge/carddav'
import type { AccountConfig } from '@/bridge/imap'
import { messageOf } from '@/bridge/failure'
import {
  calendarKey,
  enabledAfterDiscovery,
  readEnabled,
  saveEnabled,
} from '@/services/caldav/enabledCalendars'
import {
  changedEventRecord,
  nativeEvent,
  newEventRecord,
  type NativeEvent,
  type NativeEventInput,
} from '@/services/caldav/eventRecords'
import { nativeCalendar, type NativeCalendar } from '@/services/caldav/nativeCalendars'
import { caldavPath, parseCaldavPath } from '@/services/caldav/paths'
import { fetchRange, weekStartDay, type CalendarViewType } from '@/services/caldav/viewRange'
import { prefText } from '@/services/prefs/serverPrefs'
import { accountLabel, useImapStore } from './imap'
import { ownStoreState } from './storeOwners'

export type { NativeEvent, NativeEventInput } from '@/services/caldav/eventRecords'
export type { NativeCalendar } from '@/services/caldav/nativeCalendars'

const hasCaldav = (a: AccountConfig) => Boolean(a.id) && (a.caldav_url ?? '').trim() !== ''
const withoutKeys = <T>(map: Record<string, T>, drop: (key: string) => boolean) =>
  Object.fromEntries(Object.entries(map).filter(([key]) => !drop(key)))
const eventsKey = (accountId: string, calendarId: string) => `${accountId}:${calendarId}`

function calendarOf(path: string) {
  const parsed = parseCaldavPath(path)
  if (!parsed) throw new Error(`Not a native calendar: ${path}`)
  return parsed
}

export const useCaldavStore = defineStore('caldav', () => {
  const calendarsByAccount = ref<Record<string, CalendarInfo[]>>({})
  const addressBooksByAccount = ref<Record<string, NativeAddressBook[]>>({})
  // Listings are replaced whole, never changed in place: plain objects, not reactive each.
  const eventsByCalendar = shallowRef<Record<string, NativeEvent[]>>({})
  const loading = ref<Record<string, boolean>>({})
  const errors = ref<Record<string, string>>({})
  const accountNames = ref<Record<string, string>>({})
  const enabledKeys = ref<string[]>([...readEnabled().keys])
  const view = ref<{ date: Date; viewType: CalendarViewType } | null>(null)

  const calendars = computed<NativeCalendar[]>(() => {
    const enabled = new Set(enabledKeys.value)
    return Object.entries(calendarsByAccount.value).flatMap(([accountId, list]) =>
      list.map((info) =>
        nativeCalendar(accountId, accountNames.value[accountId] ?? accountId, info, enabled),
      ),
    )
  })
  const enabledCalendars = computed(() => calendars.value.filter((c) => c.enabled))
  /** The events of the enabled calendars in the last fetched range. */
  const events = computed<NativeEvent[]>(() =>
    enabledCalendars.value.flatMap(
      (c) => eventsByCalendar.value[eventsKey(c.accountId, c.calId)] ?? [],
    ),
  )

  const isLoading = (accountId: string) => loading.value[accountId] === true
  const errorOf = (accountId: string) => errors.value[accountId] ?? null
  const calendarsOf = (accountId: string) => calendarsByAccount.value[accountId] ?? []
  const eventsOf = (accountId: string, calendarId: string) =>
    eventsByCalendar.value[eventsKey(accountId, calendarId)] ?? []

  /** The calendars of one account, stored; a failure is the account's error and thrown. */
  async function loadAccount(accountId: string): Promise<{ calendars: CalendarInfo[] }> {
    loading.value = { ...loading.value, [accountId]: true }
    errors.value = withoutKeys(errors.value, (k) => k === accountId)
    try {
      const list = await caldav.listCalendars(accountId)
      calendarsByAccount.value = { ...calendarsByAccount.value, [accountId]: list }
      return { calendars: list }
    } catch (err) {
      errors.value = { ...errors.value, [accountId]: messageOf(err) }
      throw err
    } finally {
      loading.value = { ...loading.value, [accountId]: false }
    }
  }

  /** One calendar's events in [from, to), stored; a failure is the account's error and thrown. */
  async function loadEvents(
    accountId: string,
    calendarId: string,
    from: string,
    to: string,
  ): Promise<NativeEvent[]> {
    loading.value = { ...loading.value, [accountId]: true }
    try {
      const color = calendars.value.find((c) => c.key === calendarKey(accountId, calendarId))?.color
      const records = await caldav.listEvents(accountId, calendarId, from, to)
      const list = records.map((r) =>
        nativeEvent(r, caldavPath(accountId, calendarId), color ?? null),
      )
      eventsByCalendar.value = {
        ...eventsByCalendar.value,
        [eventsKey(accountId, calendarId)]: list,
      }
      return list
    } catch (err) {
      errors.value = { ...errors.value, [accountId]: messageOf(err) }
      throw err
    } finally {
      loading.value = { ...loading.value, [accountId]: false }
    }
  }

  /** The address books of one account, stored; a failure is thrown. */
  async function loadAddressBooks(accountId: string): Promise<NativeAddressBook[]> {
    const list = await getAddressBooks(accountId)
    addressBooksByAccount.value = { ...addressBooksByAccount.value, [accountId]: list }
    return list
  }

  /** Forgets everything of the account. */
  function clearAccount(accountId: string): void {
    calendarsByAccount.value = withoutKeys(calendarsByAccount.value, (k) => k === accountId)
    addressBooksByAccount.value = withoutKeys(addressBooksByAccount.value, (k) => k === accountId)
    eventsByCalendar.value = withoutKeys(eventsByCalendar.value, (k) =>
      k.startsWith(`${accountId}:`),
    )
    errors.value = withoutKeys(errors.value, (k) => k === accountId)
    loading.value = withoutKeys(loading.value, (k) => k === accountId)
  }

  /**
   * Lists the calendars of every account with a CalDAV URL (default: the IMAP store's accounts);
   * an account that fails is logged and left out. Accounts no longer given are forgotten.
   */
  async function discover(accounts: AccountConfig[] = useImapStore().accounts): Promise<void> {
    const withCaldav = accounts.filter(hasCaldav)
    for (const id of Object.keys(calendarsByAccount.value)) {
      if (!withCaldav.some((a) => a.id === id)) clearAccount(id)
    }
    accountNames.value = Object.fromEntries(withCaldav.map((a) => [a.id, accountLabel(a, a.id)]))
    for (const account of withCaldav) {
      try {
        await loadAccount(account.id)
      } catch (err) {
        console.warn('[CalDAV] discover failed for', account.id, err)
      }
    }
    enabledKeys.value = [...enabledAfterDiscovery(calendars.value.map((c) => c.key))]
  }

  /** Turns one calendar on or off, keeps the choice, and fetches again. */
  async function setEnabled(key: string, on: boolean): Promise<void> {
    const keys = new Set(enabledKeys.value)
    if (on) keys.add(key)
    else keys.delete(key)
    saveEnabled(keys)
    enabledKeys.value = [...keys]
    await refetch()
  }

  let running: Promise<void> | null = null
  let again = false

  async function fetchOnce(): Promise<void> {
    if (!view.value) return
    const { from, to } = fetchRange(
      view.value.date,
      view.value.viewType,
      weekStartDay(prefText('WeekStart')),
    )
    for (const c of enabledCalendars.value) {
      try {
        await loadEvents(c.accountId, c.calId, from, to)
      } catch (err) {
        console.warn('[CalDAV] events fetch failed for', c.path, err)
      }
    }
  }

  /** Fetches the enabled calendars' events around `date` for the view type. */
  function fetchEvents(date: Date, viewType: CalendarViewType): Promise<void> {
    view.value = { date, viewType }
    return refetch()
  }

  /** Fetches the last range again; asked during a fetch, once more after it. */
  function refetch(): Promise<void> {
    if (running) {
      again = true
      return running
    }
    running = (async () => {
      try {
        do {
          again = false
          await fetchOnce()
        } while (again)
      } finally {
        running = null
      }
    })()
    return running
  }

  async function createEvent(calendarPath: string, input: NativeEventInput): Promise<string> {
    const { accountId, calendarId } = calendarOf(calendarPath)
    const uid = await caldav.createEvent(accountId, calendarId, newEventRecord(input, calendarId))
    await refetch()
    return uid
  }

  async function updateEvent(read: NativeEvent, input: NativeEventInput): Promise<void> {
    const { accountId, calendarId } = calendarOf(read.calendarPath)
    await caldav.updateEvent(
      accountId,
      calendarId,
      read.uid,
      changedEventRecord(read, input, calendarId),
    )
    await refetch()
  }

  async function deleteEvent(
    read: Pick<NativeEvent, 'uid' | 'calendarPath' | 'etag'>,
  ): Promise<void> {
    const { accountId, calendarId } = calendarOf(read.calendarPath)
    await caldav.deleteEvent(accountId, calendarId, read.uid, read.etag ?? undefined)
    const key = eventsKey(accountId, calendarId)
    const left = (eventsByCalendar.value[key] ?? []).filter((e) => e.uid !== read.uid)
    eventsByCalendar.value = { ...eventsByCalendar.value, [key]: left }
    await refetch()
  }

  function $reset(): void {
    calendarsByAccount.value = {}
    addressBooksByAccount.value = {}
    eventsByCalendar.value = {}
    loading.value = {}
    errors.value = {}
    accountNames.value = {}
    enabledKeys.value = [...readEnabled().keys]
    view.value = null
  }

  return {
    calendarsByAccount,
    addressBooksByAccount,
    eventsByCalendar,
    loading,
    errors,
    calendars,
    events,
    isLoading,
    errorOf,
    calendarsOf,
    eventsOf,
    loadAccount,
    loadAddressBooks,
    loadEvents,
    clearAccount,
    discover,
    setEnabled,
    fetchEvents,
    refetch,
    createEvent,
    updateEvent,
    deleteEvent,
    $reset,
  }
})

ownStoreState('caldav', useCaldavStore)
