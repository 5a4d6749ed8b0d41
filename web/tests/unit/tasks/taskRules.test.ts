// The task rules: status from progress, filters, counts, pending invitations, the user's answer.
import { describe, expect, it, vi } from 'vitest'
import {
  classFolders,
  compactLocal,
  filterTasks,
  isOverdueRow,
  isPendingInvitation,
  ownAnswer,
  priorityLevel,
  taskStats,
  withProgressStatus,
} from '@/services/tasks/taskRules'
import type { Task, TaskFilter } from '@/services/tasks/types'

vi.mock('@/engine/loader', () => import('../mail/realEngine').then((m) => m.loaderWithRealEngine()))

const NOW = new Date(2026, 11, 18, 9, 30, 0)

function task(over: Partial<Task>): Task {
  return {
    itemUID: over.summary ?? 'x',
    uid: '',
    mailbox: 'Tasks',
    summary: 'x',
    description: '',
    categories: [],
    sequence: 0,
    priority: 5,
    percentComplete: 0,
    status: 'NEEDS-ACTION',
    dtStart: '',
    due: '',
    organizer: null,
    attendees: [],
    userIsOrganizer: true,
    hasAttendees: false,
    detailsLoaded: false,
    ...over,
  }
}

describe('status from progress', () => {
  it.each([
    ['CANCELLED', 40, 'IN-PROCESS'],
    ['COMPLETED', 0, 'NEEDS-ACTION'],
    ['NEEDS-ACTION', 100, 'COMPLETED'],
    ['IN-PROCESS', 120, 'COMPLETED'],
    ['CANCELLED', 0, 'NEEDS-ACTION'],
  ])('%s at %i becomes %s', (status, percentComplete, expected) => {
    expect(withProgressStatus(task({ status, percentComplete })).status).toBe(expected)
  })
})

describe('filterTasks', () => {
  const list = [
    task({ summary: 'open', priority: 5 }),
    task({ summary: 'urgent', priority: 2, description: 'Call the BANK' }),
    task({ summary: 'done', status: 'COMPLETED', priority: 1 }),
    task({ summary: 'dropped', status: 'CANCELLED', priority: 9 }),
    task({ summary: 'started', status: 'IN-PROCESS', priority: 3 }),
  ]
  const names = (filter: TaskFilter, search: string, displayCompleted: string) =>
    filterTasks(list, filter, search, displayCompleted).map((t) => t.summary)

  it.each<[TaskFilter, string, string, string[]]>([
    ['all', '', '', ['open', 'urgent', 'done', 'dropped', 'started']],
    ['all', '', 'YES', ['open', 'urgent', 'done', 'dropped', 'started']],
    ['all', '', 'no', ['open', 'urgent', 'started']],
    ['all', '', 'No', ['open', 'urgent', 'started']],
    ['active', '', '', ['open', 'urgent', 'started']],
    ['completed', '', 'no', ['done']],
    ['high-priority', '', '', ['urgent', 'done', 'started']],
    ['all', 'bank', '', ['urgent']],
    ['all', 'DON', '', ['done']],
    ['active', 'done', '', []],
  ])('%s, search %j, display completed %j', (filter, search, display, expected) => {
    expect(names(filter, search, display)).toEqual(expected)
  })
})

describe('counts and overdue', () => {
  const yesterday = '20261217T120000'
  const laterToday = '20261218T170000'
  const tomorrow = '20261219T120000'

  it('counts a task due yesterday and open as overdue, a completed one not', () => {
    const stats = taskStats(
      [
        task({ summary: 'late', due: yesterday }),
        task({ summary: 'late but done', due: yesterday, status: 'COMPLETED' }),
        task({ summary: 'soon', due: tomorrow }),
        task({ summary: 'no date' }),
        task({ summary: 'today, later', due: laterToday }),
      ],
      NOW,
    )
    expect(stats).toEqual({ total: 5, completed: 1, overdue: 1 })
  })

  it.each([
    [yesterday, 'NEEDS-ACTION', true],
    [yesterday, 'COMPLETED', false],
    [laterToday, 'IN-PROCESS', true],
    [tomorrow, 'NEEDS-ACTION', false],
    ['', 'NEEDS-ACTION', false],
  ])('a row due %j with status %s is marked overdue: %s', (due, status, expected) => {
    expect(isOverdueRow(task({ due, status }), NOW)).toBe(expected)
  })

  it('writes the local compact date-time', () => {
    expect(compactLocal(NOW)).toBe('20261218T093000')
  })
})

describe('pending invitations', () => {
  const assigned = { userIsOrganizer: false, hasAttendees: true }
  it.each<[string, Partial<Task>, boolean]>([
    ['assigned and open', { ...assigned, due: '20261230T120000' }, true],
    ['assigned, due today', { ...assigned, due: '20261218T080000' }, true],
    ['assigned, no due date', { ...assigned, due: '2026' }, true],
    ['assigned, due in the past', { ...assigned, due: '20261201T120000' }, false],
    ['assigned, completed', { ...assigned, status: 'COMPLETED' }, false],
    ['assigned, cancelled', { ...assigned, status: 'CANCELLED' }, false],
    ['organised by the user', { hasAttendees: true, userIsOrganizer: true }, false],
    ['without attendees', { userIsOrganizer: false, hasAttendees: false }, false],
  ])('%s: %s', (_name, over, expected) => {
    expect(isPendingInvitation(task(over), NOW)).toBe(expected)
  })
})

describe('the user among the attendees', () => {
  const attendees = [
    { email: 'bob@example.test', name: 'Bob', role: 'CHAIR', partstat: 'ACCEPTED', rsvp: false },
    {
      email: 'alice@example.test',
      name: 'A',
      role: 'REQ-PARTICIPANT',
      partstat: 'tentative',
      rsvp: true,
    },
    {
      email: 'alicia@example.test',
      name: 'B',
      role: 'REQ-PARTICIPANT',
      partstat: 'DECLINED',
      rsvp: true,
    },
  ]
  it.each([
    ['alice', 'TENTATIVE'],
    ['alice@example.test', 'TENTATIVE'],
    ['ali', ''],
    ['carol', ''],
  ])('user %s answered %j', (user, expected) => {
    expect(ownAnswer(task({ attendees }), user)).toBe(expected)
  })
})

describe('lists and priorities', () => {
  it('sorts lists by path with their names and depths', () => {
    expect(
      classFolders([
        { path: 'Tasks/Work/Old', messages: 1 },
        { path: 'Tasks', messages: 3 },
        { path: 'Tasks/Work', messages: 0 },
      ]),
    ).toEqual([
      { path: 'Tasks', name: 'Tasks', messages: 3, depth: 0 },
      { path: 'Tasks/Work', name: 'Work', messages: 0, depth: 1 },
      { path: 'Tasks/Work/Old', name: 'Old', messages: 1, depth: 2 },
    ])
  })

  it.each([
    [1, 'high'],
    [3, 'high'],
    [4, 'normal'],
    [0, 'normal'],
    [7, 'low'],
    [9, 'low'],
  ])('priority %i reads as %s', (priority, level) => {
    expect(priorityLevel(priority)).toBe(level)
  })
})
