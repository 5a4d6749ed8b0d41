// The reader's pure parts: the invitation table's rows and the full-screen reader's steps.
import { describe, expect, it } from 'vitest'
import {
  answerText,
  compactDate,
  invitationRows,
  statusText,
  priorityKey,
  type InvitationRequest,
} from '@/services/mail/invitation'
import { neighbour } from '@/views/mail/listNavigation'
import { setLocale } from '@/texts/i18n'

const request = (over: Partial<InvitationRequest> = {}): InvitationRequest => ({
  type: 'vevent',
  method: 'REQUEST',
  summary: 'Planning',
  organizer: { name: 'Carol Chen', email: 'carol@example.test' },
  dtStart: '',
  dtEnd: '',
  due: '',
  location: '',
  percentComplete: null,
  priority: 5,
  status: '',
  attendees: [],
  ...over,
})

describe('the invitation table', () => {
  it.each([
    [0, null],
    [1, 'viewer.priorityHigh'],
    [3, 'viewer.priorityHigh'],
    [4, null],
    [6, null],
    [7, 'viewer.priorityLow'],
    [9, 'viewer.priorityLow'],
  ])('priority %i reads %s', (p, key) => expect(priorityKey(p)).toBe(key))

  it('reads compact dates in UTC, local time and as whole days', () => {
    expect(compactDate('20261218T100000Z')).toEqual({
      date: new Date(Date.UTC(2026, 11, 18, 10, 0, 0)),
      allDay: false,
    })
    expect(compactDate('20261218T100000')?.date).toEqual(new Date(2026, 11, 18, 10, 0, 0))
    expect(compactDate('20261218')).toEqual({ date: new Date(2026, 11, 18), allDay: true })
    expect(compactDate('18.12.2026')).toBeNull()
  })

  it('lists only the filled rows, a task with its completion, attendees with answers', () => {
    const t = (key: string) => `<${key}>`
    const { rows, attendees } = invitationRows(
      request({
        type: 'vtodo',
        due: 'soon',
        percentComplete: 0,
        priority: 2,
        organizer: { name: '', email: 'carol@example.test' },
        attendees: [{ name: 'Bob', email: 'bob@example.test', partstat: 'ACCEPTED' }],
      }),
      t,
    )
    expect(rows).toEqual([
      { label: 'viewer.icalSummary', value: 'Planning' },
      { label: 'viewer.icalOrganizer', value: 'carol@example.test' },
      { label: 'viewer.icalDue', value: 'soon' },
      { label: 'viewer.icalComplete', value: '0%' },
      { label: 'viewer.icalPriority', value: '<viewer.priorityHigh>' },
    ])
    expect(attendees).toEqual([{ who: 'Bob <bob@example.test>', answer: '<tasks.accepted>' }])
  })

  it.each([
    ['vevent', 'CONFIRMED', ''],
    ['vevent', 'tentative', '<tasks.tentative>'],
    ['vevent', 'CANCELLED', 'Cancelled'],
    ['vtodo', 'NEEDS-ACTION', '<tasks.statusNotStarted>'],
    ['vtodo', 'IN-PROCESS', '<tasks.statusInProgress>'],
    ['vtodo', 'COMPLETED', '<tasks.statusCompleted>'],
    ['vtodo', '', ''],
  ])('a %s with status %s reads %j', (type, status, shown) => {
    expect(statusText(type, status, (key) => `<${key}>`)).toBe(shown)
  })

  it.each([
    ['ACCEPTED', '<tasks.accepted>'],
    ['DECLINED', '<tasks.declined>'],
    ['TENTATIVE', '<tasks.tentative>'],
    ['NEEDS-ACTION', '<tasks.needsAction>'],
    ['DELEGATED', 'Delegated'],
  ])('the answer %s reads %j', (partstat, shown) => {
    expect(answerText(partstat, (key) => `<${key}>`)).toBe(shown)
  })

  it('writes dates in the language of the page', () => {
    setLocale('de')
    try {
      const row = invitationRows(request({ dtStart: '20261218' }), (k) => k).rows[2]
      expect(row).toEqual({ label: 'viewer.icalStarts', value: 'Freitag, 18. Dezember 2026' })
    } finally {
      setLocale('en')
    }
  })
})

describe('the full-screen reader', () => {
  const order = [
    { uid: '3', folder: 'INBOX' },
    { uid: '2', folder: 'INBOX' },
    { uid: '2', folder: 'Sent' },
  ]
  it.each([
    ['ArrowDown', { uid: '3', folder: 'INBOX' }, { uid: '2', folder: 'INBOX' }],
    ['ArrowRight', { uid: '2', folder: 'INBOX' }, { uid: '2', folder: 'Sent' }],
    ['ArrowDown', { uid: '2', folder: 'Sent' }, null],
    ['ArrowUp', { uid: '3', folder: 'INBOX' }, null],
    ['ArrowLeft', { uid: '2', folder: 'Sent' }, { uid: '2', folder: 'INBOX' }],
    ['Enter', { uid: '3', folder: 'INBOX' }, null],
    ['ArrowDown', { uid: '9', folder: 'INBOX' }, null],
  ])('%s from %o goes to %o', (key, from, to) => {
    expect(neighbour(order, from, key)).toEqual(to)
  })
})
