// The event requests of the groupware server, each answering the page's models.
import { messageOf } from '@/bridge/failure'
import { getVEXMOClient, type ElementObject, type RequestAttributes } from '@/protocol/client'
import { mapFoundEvents, mapReadEvent } from './eventMapping'
import { buildEventXml, buildFilesXml } from './publishBody'
import { reuploadAll } from './reupload'
import { getCalendarSession, onCalendarSession } from './sessions'
import type { CalendarEvent } from './types'

const send = async (operation: string, attributes: RequestAttributes = {}) =>
  (await getVEXMOClient().request(operation, attributes)).data

export interface FindOptions {
  timeFrom?: string
  timeTill?: string
  filter?: string
  limit?: number
}

/** The events of a calendar in a range. */
export async function findEvents(
  mailbox: string,
  options: FindOptions = {},
): Promise<CalendarEvent[]> {
  return onCalendarSession(mailbox, async (calendar) => {
    const answer = await send('findEvents', {
      calendar,
      timeFrom: options.timeFrom,
      timeTill: options.timeTill,
      text: options.filter,
      limit: options.limit === undefined ? undefined : String(options.limit),
    })
    return mapFoundEvents(answer, calendar)
  })
}

/** The full event with its files and iCalendar text, or null when the server holds none. */
export async function calendarRead(
  mailbox: string,
  itemUID: string,
): Promise<CalendarEvent | null> {
  return onCalendarSession(mailbox, async (calendar) => {
    const answer = await send('calendarRead', { calendar, UID: itemUID, totalSizeLimit: 10000000 })
    return mapReadEvent(answer, calendar)
  })
}

const answerUid = (answer: readonly ElementObject[]): string => {
  for (const e of answer) {
    const uid = e.uid ?? e.UID
    if (typeof uid === 'string' && uid) return uid
  }
  return ''
}

export interface PublishOptions {
  sendInvitations?: boolean
  copyExceptions?: boolean
}

/** Publishes the event; answers the UID the server reports, else the event's own. */
export async function calendarPublish(
  mailbox: string,
  event: CalendarEvent,
  options: PublishOptions = {},
): Promise<string> {
  const session = await getCalendarSession(mailbox)
  const uploads = [...(event.attachmentUploadIds ?? [])]
  if (event.existingAttachmentRefs?.length) {
    uploads.push(...(await reuploadAll(session, event.existingAttachmentRefs)))
  }
  const body = buildEventXml(event) + buildFilesXml(uploads, event.attachmentStoragePaths ?? [])
  const answer = await onCalendarSession(mailbox, (calendar) =>
    send('calendarPublish', {
      calendar,
      body,
      sendRequests:
        options.sendInvitations === undefined ? undefined : options.sendInvitations ? 'yes' : 'no',
      copyExceptions: options.copyExceptions === false ? 'no' : undefined,
    }),
  )
  return answerUid(answer) || event.uid
}

/** Publishes an edit with the server's sequence (the local one when the item cannot be read). */
export async function calendarUpdate(
  mailbox: string,
  event: CalendarEvent,
  options: { sendUpdates?: boolean } = {},
): Promise<{ newSequence: number }> {
  let sequence = event.sequence ?? 0
  if (event.itemUID) {
    try {
      sequence = (await calendarRead(mailbox, event.itemUID))?.sequence ?? 0
    } catch (err) {
      console.warn(
        '[Calendar] Could not read event before update, using local sequence:',
        messageOf(err, ''),
      )
    }
  }
  await calendarPublish(mailbox, { ...event, sequence }, { sendInvitations: options.sendUpdates })
  return { newSequence: sequence + 1 }
}

/** Answers an event of the calendar: "DECLINED" declines, others accept with that answer. */
export async function calendarAccept(
  mailbox: string,
  event: CalendarEvent,
  options: { partstat?: string; sendReply?: boolean } = {},
): Promise<void> {
  const partstat = options.partstat ?? 'ACCEPTED'
  const body = event.iCalendarXml || buildEventXml(event)
  await onCalendarSession(mailbox, (calendar) =>
    send(partstat === 'DECLINED' ? 'calendarDecline' : 'calendarAccept', {
      calendar,
      PARTSTAT: partstat,
      body,
      sendReply: options.sendReply === false ? undefined : 'yes',
    }),
  )
}

/** Cancels an event (by item number or iCalendar UID), or one instance of a series. */
export async function calendarCancel(
  mailbox: string,
  uid: string,
  options: { sendCancellation?: boolean; recurrenceId?: string; allDay?: boolean } = {},
): Promise<void> {
  const recurrenceId = options.recurrenceId
    ? options.allDay
      ? options.recurrenceId.slice(0, 8)
      : options.recurrenceId
    : undefined
  await onCalendarSession(mailbox, (calendar) =>
    send('calendarCancel', {
      calendar,
      UID: uid,
      sendRequests: options.sendCancellation ? 'yes' : 'no',
      recurrenceId,
    }),
  )
}
