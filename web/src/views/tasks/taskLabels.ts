// The words and dates the task screens show for a task's values.
import { compactDate } from '@/services/mail/invitation'
import { priorityLevel } from '@/services/tasks/taskRules'
import { formatDate } from '@/texts/dateFormats'
import type { TextKey } from '@/texts/i18n'

const PRIORITY_KEYS = {
  high: 'tasks.priorityHigh',
  normal: 'tasks.priorityNormal',
  low: 'tasks.priorityLow',
} as const satisfies Record<string, TextKey>

export const priorityKey = (priority: number): TextKey => PRIORITY_KEYS[priorityLevel(priority)]

const STATUS_KEYS: Record<string, TextKey> = {
  'NEEDS-ACTION': 'tasks.statusNotStarted',
  'IN-PROCESS': 'tasks.statusInProgress',
  COMPLETED: 'tasks.statusCompleted',
}

/** A status's text key; CANCELLED and others have none and read as the word itself. */
export const statusKey = (status: string): TextKey | null => STATUS_KEYS[status] ?? null

const ANSWER_KEYS: Record<string, TextKey> = {
  ACCEPTED: 'tasks.accepted',
  'IN-PROCESS': 'tasks.accepted',
  COMPLETED: 'tasks.accepted',
  TENTATIVE: 'tasks.tentative',
  DECLINED: 'tasks.declined',
  'NEEDS-ACTION': 'tasks.needsAction',
}

export const answerKey = (partstat: string): TextKey =>
  ANSWER_KEYS[partstat.toUpperCase()] ?? 'tasks.needsAction'

const ROLE_KEYS: Record<string, TextKey> = {
  CHAIR: 'tasks.roleChair',
  'REQ-PARTICIPANT': 'tasks.roleRequired',
  'OPT-PARTICIPANT': 'tasks.roleOptional',
}

export const roleKey = (role: string): TextKey => ROLE_KEYS[role] ?? 'tasks.roleRequired'

/** A compact date-time as a short date ('' when none). */
export function shortDate(text: string): string {
  const d = compactDate(text)
  return d ? formatDate(d.date, 'date') : ''
}

/** A compact date-time with weekday, date and time ("Z" read as UTC). */
export function longDateTime(text: string): string {
  const d = compactDate(text)
  return d ? formatDate(d.date, 'weekdayDateTime') : ''
}
