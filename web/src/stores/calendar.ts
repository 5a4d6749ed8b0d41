import { defineStore, getActivePinia } from 'pinia'
import { computed, ref, watch } from 'vue'
import { logFailure, messageOf } from '@/bridge/failure'
import { ownUserState } from '@/protocol/userState'
import { readCalendarPrefs, saveCalendarPrefs } from '@/services/calendar/calendarPrefs'
import {
  assignColorIndex,
  colorAt,
  eventColor,
  PALETTE,
  textColorAt,
  TEXT_PALETTE,
} from '@/services/calendar/colours'
import { nativeInput, pageEvent } from '@/services/caldav/pageEvents'
import { isCaldavPath } from '@/services/caldav/paths'
import { formatVEXMODate, parseVEXMODate } from '@/services/calendar/dates'
import {
  createCalendarMailbox,
  findCalendarFolders,
  flatCalendars,
  removeCalendarMailbox,
  renameCalendarMailbox,
} from '@/services/calendar/folders'
import {
  calendarAccept,
  calendarCancel,
  calendarPublish,
  calendarRead,
  calendarUpdate,
  findEvents,
} from '@/services/calendar/requests'
import { calendarClose, clearCalendarSessions } from '@/services/calendar/sessions'
import { acceptCalendarInvitation, type InvitationPart } from '@/services/calendar/invitations'
import { openFolder } from '@/services/mail/folderHandles'
import {
  DEFAULT_CALENDAR,
  SHARED_ROOT,
  type CalendarEntry,
  type CalendarEvent,
  type EventDraft,
  type ViewType,
} from '@/services/calendar/types'
import { stepDate, viewOfPreference, viewRange, widened } from '@/services/calendar/viewRange'
import { reminderEvents } from '@/services/notify/reminders'
import { prefText } from '@/services/prefs/serverPrefs'
import { watchCalendarReports, watchMailboxChanges } from '@/services/tasks/taskEvents'
import { useCaldavStore } from './caldav'

const randomBase36 = (length: number) =>
  Array.from(crypto.getRandomValues(new Uint8Array(length)), (b) => (b % 36).toString(36)).join('')

const newUid = () => `${Date.now().toString(36)}-${randomBase36(9)}@zelvo`

export const useCalendarStore = defineStore('calendar', () => {
  const events = ref<CalendarEvent[]>([])
  const caldav = useCaldavStore()
  /** Events of calendars outside the server (the standard accounts), shown beside `events`. */
  const nativeEvents = computed<CalendarEvent[]>(() => caldav.events.map(pageEvent))
  const selectedEvent = ref<CalendarEvent | null>(null)
  const currentDate = ref(new Date())
  const viewType = ref<ViewType>('month')
  const loading = ref(false)
  const error = ref<string | null>(null)
  const calendarMailbox = ref(DEFAULT_CALENDAR)
  const availableCalendars = ref<CalendarEntry[]>([])
  const selectedCalendars = ref<string[]>([DEFAULT_CALENDAR])
  const actionRequiredExpanded = ref(false)
  const pendingInvitations = ref<CalendarEvent[]>([])
  /** A new event asked for elsewhere (a meeting from a mail), for the calendar's editor to open. */
  const requestedDraft = ref<EventDraft | null>(null)
  const colorIndexes = ref(new Map<string, number>())
  let subscriptions: (() => void)[] = []
  let subscribed = false
  let loadingEvents = false
  let loadingInvitations = false

  const allEvents = computed(() => [...events.value, ...nativeEvents.value])
  // The reminders read the server's and the standard accounts' events alike.
  watch(
    allEvents,
    (list) => {
      reminderEvents.value = list
    },
    { immediate: true },
  )

  const eventsForCurrentView = computed(() => {
    const { start, end } = viewRange(viewType.value, currentDate.value)
    return allEvents.value.filter((e) => {
      const from = parseVEXMODate(e.dtStart)
      const to = parseVEXMODate(e.dtEnd || e.dtStart)
      return from <= end && to >= start
    })
  })

  const todaysEvents = computed(() => {
    const today = new Date().toDateString()
    return allEvents.value.filter((e) => parseVEXMODate(e.dtStart).toDateString() === today)
  })

  const listedPaths = () => flatCalendars(availableCalendars.value).map((c) => c.path)

  function getCalendarColorIndex(path: string): number {
    return assignColorIndex(colorIndexes.value, path, listedPaths())
  }
  const getCalendarColor = (path: string) => colorAt(getCalendarColorIndex(path))
  const getCalendarTextColor = (path: string) => textColorAt(colorIndexes.value.get(path) ?? 0)
  const getAvailableColors = () =>
    PALETTE.map((color, i) => ({ color, textColor: TEXT_PALETTE[i]! }))
  const isDefaultCalendar = (path: string) => path === DEFAULT_CALENDAR
  const isSharedCalendar = (path: string) => path.startsWith('~')

  function prefEntries() {
    const rows = [
      ...availableCalendars.value.map((c) => c.path),
      ...(availableCalendars.value.some((c) => c.path === SHARED_ROOT) ? listedPaths() : []),
      ...selectedCalendars.value,
    ]
    return [...new Set(rows)].map((path) => ({
      path,
      color: colorIndexes.value.get(path) ?? 0,
      selected: selectedCalendars.value.includes(path),
    }))
  }
  const savePrefs = () => saveCalendarPrefs(prefEntries())

  async function loadCalendars(): Promise<void> {
    try {
      availableCalendars.value = await findCalendarFolders()
      const stored = await readCalendarPrefs()
      for (const entry of stored) colorIndexes.value.set(entry.path, entry.color)
      const selected = stored.filter((e) => e.selected).map((e) => e.path)
      if (selected.length > 0) selectedCalendars.value = selected
      else if (
        selectedCalendars.value.length === 1 &&
        selectedCalendars.value[0] === DEFAULT_CALENDAR
      ) {
        selectedCalendars.value = listedPaths()
      }
      const view = viewOfPreference(prefText('CalendarView'))
      if (view && viewType.value === 'month') viewType.value = view
    } catch (err) {
      console.error('[Calendar] Failed to load calendars:', messageOf(err, ''))
    }
  }

  function subscribe(): void {
    if (subscribed) return
    subscribed = true
    const reload = () => {
      if (loadingEvents) return
      loadEvents().catch(logFailure('[Calendar] Reload failed:'))
    }
    const offModified = watchMailboxChanges((mailbox) => {
      if (selectedCalendars.value.includes(mailbox)) reload()
    })
    if (offModified) subscriptions.push(offModified)
    const offReports = watchCalendarReports(reload)
    if (offReports) subscriptions.push(offReports)
    else console.warn('[Calendar] Could not subscribe to calendarReport (client not ready)')
  }

  function colored(event: CalendarEvent, mailbox: string): CalendarEvent {
    return { ...event, mailbox, color: eventColor(event.status, getCalendarColor(mailbox)) }
  }

  async function loadEvents(start?: Date, end?: Date): Promise<void> {
    subscribe()
    if (loadingEvents) return
    loadingEvents = true
    loading.value = true
    try {
      if (availableCalendars.value.length === 0) await loadCalendars()
      const range = widened(
        start && end ? { start, end } : viewRange(viewType.value, currentDate.value),
      )
      const timeFrom = formatVEXMODate(range.start)
      const timeTill = formatVEXMODate(range.end)
      const collected: CalendarEvent[] = []
      for (const path of selectedCalendars.value) {
        try {
          const found = await findEvents(path, { timeFrom, timeTill })
          collected.push(...found.map((e) => colored(e, path)))
        } catch (err) {
          console.error('[Calendar] Failed to load events from', path, messageOf(err, ''))
        }
      }
      events.value = collected
    } catch (err) {
      error.value = messageOf(err, 'Failed to load events')
    } finally {
      loadingEvents = false
      loading.value = false
    }
    loadPendingInvitations().catch(logFailure('[Calendar] Pending invitations failed:'))
  }

  async function loadPendingInvitations(): Promise<void> {
    if (loadingInvitations) return
    loadingInvitations = true
    try {
      if (availableCalendars.value.length === 0) await loadCalendars()
      const now = new Date()
      const from = new Date(now.getFullYear(), now.getMonth(), now.getDate())
      const till = new Date(now.getFullYear() + 1, now.getMonth() + 1, 0, 23, 59, 59)
      const found: CalendarEvent[] = []
      for (const path of selectedCalendars.value) {
        try {
          const list = await findEvents(path, {
            timeFrom: formatVEXMODate(from),
            timeTill: formatVEXMODate(till),
          })
          found.push(
            ...list
              .filter(
                (e) =>
                  e.busyStatus === 'TENTATIVE' &&
                  !e.userIsOrganizer &&
                  parseVEXMODate(e.dtStart) >= now,
              )
              .map((e) => ({ ...e, mailbox: path, color: getCalendarColor(path) })),
          )
        } catch (err) {
          console.error('[Calendar] Failed to load invitations from', path, messageOf(err, ''))
        }
      }
      pendingInvitations.value = found
    } finally {
      loadingInvitations = false
    }
  }

  /** The events of the selected calendars from `from` until `till`, read afresh; a calendar that
   * fails is logged and left out. */
  async function eventsBetween(from: Date, till: Date): Promise<CalendarEvent[]> {
    if (availableCalendars.value.length === 0) await loadCalendars()
    const found: CalendarEvent[] = []
    for (const path of selectedCalendars.value) {
      try {
        const list = await findEvents(path, {
          timeFrom: formatVEXMODate(from),
          timeTill: formatVEXMODate(till),
        })
        found.push(...list.map((e) => colored(e, path)))
      } catch (err) {
        console.error('[Calendar] Failed to load events from', path, messageOf(err, ''))
      }
    }
    return found
  }

  async function toggleCalendar(path: string): Promise<void> {
    selectedCalendars.value = selectedCalendars.value.includes(path)
      ? selectedCalendars.value.filter((p) => p !== path)
      : [...selectedCalendars.value, path]
    await savePrefs()
    await loadEvents()
  }

  async function setCalendarColor(path: string, index: number): Promise<void> {
    if (!Number.isInteger(index) || index < 0 || index >= PALETTE.length) return
    colorIndexes.value.set(path, index)
    await savePrefs()
    await loadEvents()
  }

  async function createCalendar(name: string): Promise<void> {
    await createCalendarMailbox(name)
    await loadCalendars()
    if (!selectedCalendars.value.includes(name)) {
      selectedCalendars.value = [...selectedCalendars.value, name]
    }
    await savePrefs()
    await loadEvents()
  }

  async function deleteCalendar(path: string, withChildren = false): Promise<void> {
    await calendarClose(path)
    await removeCalendarMailbox(path, withChildren)
    colorIndexes.value.delete(path)
    selectedCalendars.value = selectedCalendars.value.filter((p) => p !== path)
    await savePrefs()
    await loadCalendars()
    await savePrefs()
    await loadEvents()
  }

  async function renameCalendar(path: string, newName: string): Promise<void> {
    await calendarClose(path)
    await renameCalendarMailbox(path, newName)
    const index = colorIndexes.value.get(path)
    colorIndexes.value.delete(path)
    if (index !== undefined) colorIndexes.value.set(newName, index)
    selectedCalendars.value = selectedCalendars.value.map((p) => (p === path ? newName : p))
    // stored before the calendars are read again: that read takes the stored selection
    await savePrefs()
    await loadCalendars()
    await savePrefs()
    await loadEvents()
  }

  async function action<T>(fallback: string, run: () => Promise<T>): Promise<T> {
    loading.value = true
    error.value = null
    try {
      return await run()
    } catch (err) {
      error.value = messageOf(err, fallback)
      throw err
    } finally {
      loading.value = false
    }
  }

  const hasAttendees = (event: CalendarEvent) => (event.attendees?.length ?? 0) > 0
  const storedOf = (uid: string) => events.value.find((e) => e.uid === uid)

  /** The native event (or occurrence) of `uid` as last fetched from the calendar `path`. */
  function nativeOf(uid: string, path?: string, recurrenceId?: string) {
    return caldav.events.find(
      (e) =>
        e.uid === uid &&
        (path === undefined || e.calendarPath === path) &&
        (recurrenceId === undefined || e.recurrenceId === recurrenceId),
    )
  }
  /** The native calendar an action is about: the first path given, else the fetched event's. */
  function nativePathOf(uid: string, ...given: (string | undefined)[]): string | null {
    const path = given.find((p) => p !== undefined && p !== '')
    if (path !== undefined) return isCaldavPath(path) ? path : null
    return nativeOf(uid)?.calendarPath ?? null
  }

  function createEvent(event: CalendarEvent, calendar?: string): Promise<string> {
    if (isCaldavPath(calendar)) {
      return action('Failed to create event', () =>
        caldav.createEvent(calendar, nativeInput(event)),
      )
    }
    return action('Failed to create event', async () => {
      const uid = newUid()
      await calendarPublish(
        calendar ?? DEFAULT_CALENDAR,
        { ...event, uid, sequence: undefined },
        { sendInvitations: hasAttendees(event) },
      )
      await loadEvents()
      return uid
    })
  }

  function updateEvent(event: CalendarEvent, calendar?: string): Promise<void> {
    const native = nativePathOf(event.uid, event.mailbox, calendar)
    if (native) {
      return action('Failed to update event', async () => {
        const read = nativeOf(event.uid, native, event.recurrenceId)
        if (!read) throw new Error('Event not found')
        await caldav.updateEvent(read, nativeInput(event))
      })
    }
    return action('Failed to update event', async () => {
      const stored = storedOf(event.uid)
      const mailbox = calendar ?? stored?.mailbox ?? event.mailbox ?? DEFAULT_CALENDAR
      const itemUID = event.itemUID ?? stored?.itemUID
      const { newSequence } = await calendarUpdate(
        mailbox,
        { ...event, itemUID },
        { sendUpdates: hasAttendees(event) },
      )
      const edited = colored(
        { ...event, sequence: newSequence, itemUID: stored?.itemUID ?? itemUID },
        stored?.mailbox ?? mailbox,
      )
      events.value = events.value.map((e) => (e === stored ? edited : e))
    })
  }

  function updateEventInstance(
    event: CalendarEvent,
    recurrenceId: string,
    calendar?: string,
  ): Promise<void> {
    return action('Failed to update event instance', async () => {
      const mailbox = calendar ?? storedOf(event.uid)?.mailbox ?? event.mailbox ?? DEFAULT_CALENDAR
      await calendarPublish(
        mailbox,
        { ...event, recurrenceId, recurrence: undefined },
        { sendInvitations: hasAttendees(event) },
      )
      await loadEvents()
    })
  }

  function deleteEvent(uid: string, sendCancellation = true, calendar?: string): Promise<void> {
    const native = nativePathOf(uid, calendar)
    if (native) {
      return action('Failed to delete event', async () => {
        await caldav.deleteEvent(nativeOf(uid, native) ?? { uid, calendarPath: native, etag: null })
        if (selectedEvent.value?.uid === uid) selectedEvent.value = null
      })
    }
    return action('Failed to delete event', async () => {
      const stored = storedOf(uid)
      await calendarCancel(
        calendar ?? stored?.mailbox ?? DEFAULT_CALENDAR,
        stored?.itemUID ?? uid,
        {
          sendCancellation,
          recurrenceId: stored?.recurrenceId,
          allDay: stored?.allDay,
        },
      )
      events.value = events.value.filter((e) => e.uid !== uid)
      if (selectedEvent.value?.uid === uid) selectedEvent.value = null
    })
  }

  function deleteEventInstance(
    uid: string,
    dtStart: string,
    sendCancellation = true,
  ): Promise<void> {
    return action('Failed to delete event instance', async () => {
      const stored = events.value.find((e) => e.uid === uid && e.dtStart === dtStart)
      await calendarCancel(stored?.mailbox ?? DEFAULT_CALENDAR, stored?.itemUID ?? uid, {
        sendCancellation,
        recurrenceId: dtStart,
        allDay: stored?.allDay,
      })
      events.value = events.value.filter((e) => e !== stored)
      await loadEvents()
    })
  }

  function respondToInvitation(uid: string, partstat: string, calendar?: string): Promise<void> {
    const stored = storedOf(uid)
    if (!stored) {
      error.value = 'Event not found'
      return Promise.resolve()
    }
    return action('Failed to respond to invitation', async () => {
      await calendarAccept(calendar ?? stored.mailbox ?? DEFAULT_CALENDAR, stored, {
        partstat,
        sendReply: true,
      })
      await loadEvents()
    })
  }

  /** The event as the server holds it (with people, files and its iCalendar), or null. */
  async function readEvent(event: CalendarEvent): Promise<CalendarEvent | null> {
    if (!event.itemUID || !event.mailbox) return null
    return calendarRead(event.mailbox, event.itemUID)
  }

  /** Answers a fully read event with a reply to its organiser, then reloads. */
  async function answerEvent(
    full: CalendarEvent,
    mailbox: string,
    partstat: string,
  ): Promise<void> {
    await calendarAccept(mailbox, full, { partstat, sendReply: true })
    await loadEvents()
  }

  /**
   * The mail view's answer to an invitation in the message `messageUid` of `folder`: the event
   * goes into the default calendar with that answer (the organiser gets the reply) and the message
   * is removed; then the events and invitations are read again.
   */
  async function answerMailInvitation(
    folder: string,
    messageUid: string,
    request: { uid: string; iCalendarXml: string; attachmentParts: readonly InvitationPart[] },
    partstat: string,
  ): Promise<void> {
    await acceptCalendarInvitation(DEFAULT_CALENDAR, partstat, {
      iCalendarXml: request.iCalendarXml,
      attachmentParts: request.attachmentParts,
      inboxFolder: await openFolder(folder),
      inboxMessageUID: messageUid,
    })
    pendingInvitations.value = pendingInvitations.value.filter((e) => e.uid !== request.uid)
    await loadEvents()
  }

  const requestDraft = (draft: EventDraft | null) => (requestedDraft.value = draft)

  const selectEvent = (event: CalendarEvent | null) => (selectedEvent.value = event)

  /** Fetches the enabled native calendars' events around the current date. */
  const fetchNativeEvents = () => caldav.fetchEvents(currentDate.value, viewType.value)

  /** Lists the native calendars of the standard accounts, then fetches their events. */
  async function discoverNativeCalendars(): Promise<void> {
    await caldav.discover()
    await fetchNativeEvents()
  }

  function navigate(date: Date): Promise<void> {
    currentDate.value = date
    return Promise.all([loadEvents(), fetchNativeEvents()]).then(() => undefined)
  }
  function setViewType(view: ViewType): Promise<void> {
    viewType.value = view
    return Promise.all([loadEvents(), fetchNativeEvents()]).then(() => undefined)
  }
  const setCurrentDate = (date: Date) => navigate(date)
  const goToToday = () => navigate(new Date())
  const goToPrevious = () => navigate(stepDate(viewType.value, currentDate.value, -1))
  const goToNext = () => navigate(stepDate(viewType.value, currentDate.value, 1))

  function $reset(): void {
    for (const off of subscriptions) off()
    subscriptions = []
    subscribed = false
    loadingEvents = false
    loadingInvitations = false
    clearCalendarSessions()
    colorIndexes.value = new Map()
    events.value = []
    selectedEvent.value = null
    currentDate.value = new Date()
    viewType.value = 'month'
    loading.value = false
    error.value = null
    calendarMailbox.value = DEFAULT_CALENDAR
    availableCalendars.value = []
    selectedCalendars.value = [DEFAULT_CALENDAR]
    actionRequiredExpanded.value = false
    pendingInvitations.value = []
    requestedDraft.value = null
  }

  return {
    events,
    nativeEvents,
    allEvents,
    selectedEvent,
    currentDate,
    viewType,
    loading,
    error,
    calendarMailbox,
    availableCalendars,
    selectedCalendars,
    actionRequiredExpanded,
    pendingInvitations,
    requestedDraft,
    eventsForCurrentView,
    todaysEvents,
    loadEvents,
    loadCalendars,
    loadPendingInvitations,
    eventsBetween,
    toggleCalendar,
    getCalendarColor,
    getCalendarTextColor,
    setCalendarColor,
    getAvailableColors,
    getCalendarColorIndex,
    createCalendar,
    deleteCalendar,
    renameCalendar,
    isDefaultCalendar,
    isSharedCalendar,
    createEvent,
    updateEvent,
    updateEventInstance,
    deleteEvent,
    deleteEventInstance,
    respondToInvitation,
    readEvent,
    answerEvent,
    answerMailInvitation,
    requestDraft,
    selectEvent,
    discoverNativeCalendars,
    setViewType,
    setCurrentDate,
    goToToday,
    goToPrevious,
    goToNext,
    $reset,
  }
})

ownUserState('calendarStore', {
  drop: () => useCalendarStore().$reset(),
  isEmpty: () => {
    if (getActivePinia()?.state.value.calendar === undefined) return true
    const store = useCalendarStore()
    return (
      store.events.length === 0 &&
      store.availableCalendars.length === 0 &&
      store.pendingInvitations.length === 0 &&
      store.selectedEvent === null
    )
  },
})
