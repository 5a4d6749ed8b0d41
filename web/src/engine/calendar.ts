// Events, tasks and recurrence rules.
import { fromJson, toJson } from './json'
import { engine } from './loader'
import type { CalendarEvent, EngineElement, RecurrenceData, TaskItem } from './types'

export const parseCalendarEvents = (elements: EngineElement[], session: string): CalendarEvent[] =>
  fromJson(engine().parseCalendarEvents(toJson(elements), session))
export const parseFullEvent = (vevent: EngineElement, session: string): CalendarEvent =>
  fromJson(engine().parseFullEvent(toJson(vevent), session))
export const buildICalXml = (event: CalendarEvent): string => engine().buildICalXml(toJson(event))
export const parseTasks = (elements: EngineElement[], mailbox: string): TaskItem[] =>
  fromJson(engine().parseTasks(toJson(elements), mailbox))
export const parseVtodo = (vtodo: EngineElement, mailbox: string, itemUid: string): TaskItem =>
  fromJson(engine().parseVtodo(toJson(vtodo), mailbox, itemUid))
export const buildVTodoXml = (task: TaskItem): string => engine().buildVTodoXml(toJson(task))
export const applyTaskChanges = (
  icalendar: EngineElement,
  task: Partial<TaskItem>,
): EngineElement => fromJson(engine().applyTaskChanges(toJson(icalendar), toJson(task)))
export const deriveTaskStatus = (percent: number): string => engine().deriveTaskStatus(percent)
export const parseRrule = (rule: string): RecurrenceData | null =>
  fromJson(engine().parseRrule(rule))
export const buildRrule = (recurrence: RecurrenceData): string =>
  engine().buildRrule(toJson(recurrence))
