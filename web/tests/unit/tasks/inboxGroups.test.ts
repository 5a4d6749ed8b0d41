// Task requests found in the inbox grouped into one notice per task.
import { describe, expect, it } from 'vitest'
import { groupRequests } from '@/services/tasks/inboxScanner'

const found = (emailUid: string, uid: string, summary: string, method = 'REQUEST') => ({
  emailUid,
  request: {
    uid,
    summary,
    method,
    iCalendarXml: `<iCalendar>${summary}</iCalendar>`,
    attendees: [],
  },
})

describe('groupRequests', () => {
  it('gives one notice per task from its newest message, with every message', () => {
    const notices = groupRequests(
      [
        found('9', 'T1', 'first copy'),
        found('12', 'T2', 'other task', 'REPLY'),
        found('10', 'T1', 'second copy'),
        found('101', 'T1', 'newest copy'),
      ],
      5,
    )
    expect(notices).toMatchObject([
      {
        iCalUid: 'T1',
        emailUid: '101',
        allEmailUids: ['101', '10', '9'],
        summary: 'newest copy',
        iCalendarXml: '<iCalendar>newest copy</iCalendar>',
        method: 'REQUEST',
        timestamp: 5,
      },
      { iCalUid: 'T2', emailUid: '12', allEmailUids: ['12'], method: 'REPLY' },
    ])
  })
})
