// The rules of the task screens that need no server: progress and status, filters, counts.
import { deriveTaskStatus } from '@/engine/calendar'
import type { ClassFolder, Task, TaskFilter } from './types'

const two = (n: number) => String(n).padStart(2, '0')

/** A local time as the compact date-time text "YYYYMMDDTHHMMSS". */
export function compactLocal(date: Date): string {
  return (
    `${date.getFullYear()}${two(date.getMonth() + 1)}${two(date.getDate())}` +
    `T${two(date.getHours())}${two(date.getMinutes())}${two(date.getSeconds())}`
  )
}

/** A date field's value ("2026-12-18") as the date-time the view writes: "20261218T120000". */
export function dateFieldToCompact(value: string): string {
  const digits = value.replace(/-/g, '')
  return /^\d{8}$/.test(digits) ? `${digits}T120000` : ''
}

/** A compact date-time as a date field's value; '' when it holds no date. */
export function compactToDateField(text: string): string {
  const m = /^(\d{4})(\d{2})(\d{2})/.exec(text)
  return m ? `${m[1]}-${m[2]}-${m[3]}` : ''
}

export type PriorityLevel = 'high' | 'normal' | 'low'

/** High at 3 or less, low at 7 or more, else normal. */
export function priorityLevel(priority: number): PriorityLevel {
  if (priority <= 3 && priority >= 1) return 'high'
  if (priority >= 7) return 'low'
  return 'normal'
}

/** The value the page writes for a level. */
export const PRIORITY_VALUE: Readonly<Record<PriorityLevel, number>> = {
  high: 1,
  normal: 5,
  low: 9,
}

/** A task with its status following its progress (whatever the status was before). */
export function withProgressStatus(task: Task): Task {
  return { ...task, status: deriveTaskStatus(task.percentComplete) }
}

const isDone = (status: string) => status === 'COMPLETED' || status === 'CANCELLED'

/** The tasks a filter and a search text keep; `displayCompleted` is the preference's value. */
export function filterTasks(
  tasks: readonly Task[],
  filter: TaskFilter,
  search: string,
  displayCompleted: string,
): Task[] {
  const needle = search.trim().toLowerCase()
  const hideDone = displayCompleted.toUpperCase() === 'NO'
  return tasks.filter((task) => {
    if (filter === 'all' && hideDone && isDone(task.status)) return false
    if (filter === 'active' && isDone(task.status)) return false
    if (filter === 'completed' && task.status !== 'COMPLETED') return false
    if (filter === 'high-priority' && task.priority > 3) return false
    if (!needle) return true
    return (
      task.summary.toLowerCase().includes(needle) || task.description.toLowerCase().includes(needle)
    )
  })
}

export interface TaskStats {
  total: number
  completed: number
  overdue: number
}

/** Counts for the side bar; overdue: a due date-time before `now` of a task not completed. */
export function taskStats(tasks: readonly Task[], now: Date): TaskStats {
  const stamp = compactLocal(now)
  return {
    total: tasks.length,
    completed: tasks.filter((t) => t.status === 'COMPLETED').length,
    overdue: tasks.filter((t) => t.due && t.status !== 'COMPLETED' && t.due < stamp).length,
  }
}

/** A row's overdue mark: due before the end of today and not completed. */
export function isOverdueRow(task: Task, now: Date): boolean {
  const endOfToday = `${compactLocal(now).slice(0, 8)}T235959`
  return !!task.due && task.status !== 'COMPLETED' && task.due < endOfToday
}

/** Whether a task still waits for the user's answer: assigned to the user, open and not past. */
export function isPendingInvitation(task: Task, now: Date): boolean {
  if (task.userIsOrganizer || !task.hasAttendees) return false
  if (isDone(task.status)) return false
  if (task.due.length < 8) return true
  return task.due.slice(0, 8) >= compactLocal(now).slice(0, 8)
}

/** The user's own answer among the attendees ('' when the user is none of them). */
export function ownAnswer(task: Task, userName: string): string {
  const me = userName.toLowerCase()
  const own = task.attendees.find((a) => {
    const address = a.email.toLowerCase()
    return address === me || address.startsWith(`${me}@`)
  })
  return own?.partstat.toUpperCase() ?? ''
}

/** Lists (or notebooks) from their paths and counts, sorted by path. */
export function classFolders(rows: readonly { path: string; messages: number }[]): ClassFolder[] {
  return [...rows]
    .sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0))
    .map(({ path, messages }) => ({
      path,
      messages,
      name: path.split('/').pop() ?? path,
      depth: (path.match(/\//g) ?? []).length,
    }))
}
