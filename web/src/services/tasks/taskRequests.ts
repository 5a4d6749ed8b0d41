// The task requests of the groupware server, each answering the page's records.
import { applyTaskChanges, buildVTodoXml, parseTasks, parseVtodo } from '@/engine/calendar'
import type { EngineElement, TaskItem } from '@/engine/types'
import { findNode, serializeXmlNode } from '@/engine/xmlDates'
import { getVEXMOClient, type ElementObject, type RequestAttributes } from '@/protocol/client'
import { compactLocal } from './taskRules'
import { onTaskSession } from './taskSessions'
import type { Task } from './types'

export const TASK_CLASS = 'IPF.Task'
const XCAL_NS = 'urn:ietf:params:xml:ns:xcal'
const DAY_MS = 86_400_000

const send = async (operation: string, attributes: RequestAttributes = {}) =>
  (await getVEXMOClient().request(operation, attributes)).data

const asTasks = (items: TaskItem[]): Task[] =>
  items.map((item) => ({ ...(item as unknown as Task), detailsLoaded: false }))

/** The tasks of a list from three days ago to sixty days ahead. */
export async function findTasks(mailbox: string, now = new Date()): Promise<Task[]> {
  const answer = await onTaskSession(mailbox, (calendar) =>
    send('findTasks', {
      calendar,
      completed: 'yes',
      timeFrom: compactLocal(new Date(now.getTime() - 3 * DAY_MS)),
      timeTill: compactLocal(new Date(now.getTime() + 60 * DAY_MS)),
    }),
  )
  const lists = answer.filter((e) => e._tagName === 'tasks')
  return asTasks(parseTasks(lists as EngineElement[], mailbox))
}

/** The server's iCalendar element of a task, or null when the server holds none. */
export async function readTaskICalendar(
  mailbox: string,
  itemUID: string,
): Promise<EngineElement | null> {
  const answer = await onTaskSession(mailbox, (calendar) =>
    send('calendarRead', { calendar, UID: itemUID, totalSizeLimit: 100000 }),
  )
  for (const element of answer as EngineElement[]) {
    const ical = element._tagName === 'iCalendar' ? element : findNode(element, 'iCalendar')
    if (!ical) continue
    if (!ical.xmlns) ical.xmlns = XCAL_NS
    return ical
  }
  return null
}

/** The full task as the server holds it. */
export async function readTaskDetails(task: Task): Promise<Task | null> {
  const ical = await readTaskICalendar(task.mailbox, task.itemUID)
  const vtodo = ical ? findNode(ical, 'vtodo') : null
  if (!vtodo) return null
  return { ...(parseVtodo(vtodo, task.mailbox, task.itemUID) as unknown as Task) }
}

const taskJson = (task: Task) => task as unknown as TaskItem

// null when the server's copy cannot be read: the caller then builds the task's text itself
async function serverTextWith(task: Task): Promise<string | null> {
  const ical = await readTaskICalendar(task.mailbox, task.itemUID).catch(() => null)
  return ical ? serializeXmlNode(applyTaskChanges(ical, taskJson(task))) : null
}

const answerUid = (answer: ElementObject[]): string => {
  for (const e of answer) {
    const uid = e.uid ?? e.UID
    if (typeof uid === 'string' && uid) return uid
  }
  return ''
}

/** Stores a task as its organiser: the server's copy with the changes, else a new one. Answers
 * the item UID. */
export async function publishTask(given: Task, sendRequests = true): Promise<string> {
  // a new task needs an iCalendar UID of its own: the server refuses a task without one
  const task = given.uid ? given : { ...given, uid: `${crypto.randomUUID()}@zelvo` }
  let text = task.itemUID ? await serverTextWith(task) : null
  if (text === null) {
    if (task.itemUID) {
      console.warn('[Tasks:publishTask] Could not read server XML, building from scratch')
    }
    text = buildVTodoXml(taskJson(task))
  }
  const answer = await onTaskSession(task.mailbox, (calendar) =>
    send('calendarPublish', {
      calendar,
      sendRequests: sendRequests ? undefined : 'no',
      body: `${text}<noMIME/>`,
    }),
  )
  return answerUid(answer) || task.itemUID || ''
}

/** Sends an assignee's changes as the answer "IN-PROCESS"; an assignee never publishes. */
export async function updateAsAttendee(task: Task): Promise<void> {
  const text = await serverTextWith(task)
  if (text === null) throw new Error('Could not read task iCalendar data from server')
  await onTaskSession(task.mailbox, (calendar) =>
    send('calendarAccept', { calendar, PARTSTAT: 'IN-PROCESS', body: `${text}<noMIME/>` }),
  )
}

export interface AcceptOptions {
  /** The task's item UID in the list, to answer with the server's iCalendar. */
  itemUID?: string
  /** The request's iCalendar text, when answering a mail. */
  iCalendarXml?: string
  sendReply?: boolean
  /** The inbox folder handle and the message that carried the request. */
  inboxFolder?: string
  messageUid?: string
}

/** Removes messages of an open folder at once. */
export async function removeMessages(folder: string, uids: readonly string[]): Promise<void> {
  const body = uids.map((uid) => `<UID>${getVEXMOClient().escapeXml(uid)}</UID>`).join('')
  await send('messageRemove', { folder, mode: 'Immediately', body })
}

/** Answers a task: "DECLINED" declines, any other answer accepts with that participation. */
export async function acceptTask(
  mailbox: string,
  partstat: string,
  options: AcceptOptions,
): Promise<void> {
  let body = options.iCalendarXml ?? ''
  if (!body && options.itemUID) {
    // an unreadable copy is warned about below and the answer goes without a body
    const ical = await readTaskICalendar(mailbox, options.itemUID).catch(() => null)
    if (ical) body = serializeXmlNode(ical)
    else console.warn('[Tasks:acceptTask] Could not read server XML!')
  }
  await onTaskSession(mailbox, (calendar) =>
    send(partstat === 'DECLINED' ? 'calendarDecline' : 'calendarAccept', {
      calendar,
      PARTSTAT: partstat,
      sendReply: options.sendReply ? 'yes' : undefined,
      folder: options.inboxFolder,
      body: body || undefined,
    }),
  )
  if (options.inboxFolder && options.messageUid) {
    await removeMessages(options.inboxFolder, [options.messageUid]).catch((err: unknown) =>
      console.error('[Tasks:acceptTask] Could not remove the request message:', err),
    )
  }
}

/** Takes an assignee's answer into the organiser's task, then removes the answer's message. */
export async function processTaskReply(
  mailbox: string,
  iCalendarXml: string,
  inboxFolder: string,
  messageUid: string,
): Promise<void> {
  await onTaskSession(mailbox, (calendar) =>
    send('calendarUpdate', { calendar, sendReply: 'yes', folder: inboxFolder, body: iCalendarXml }),
  )
  await removeMessages(inboxFolder, [messageUid]).catch((err: unknown) =>
    console.error('[Tasks:processReply] Could not remove the reply message:', err),
  )
}

export async function deleteTask(mailbox: string, itemUID: string): Promise<void> {
  await onTaskSession(mailbox, (calendar) =>
    send('calendarCancel', { calendar, UID: itemUID, sendRequests: 'no' }),
  )
}
