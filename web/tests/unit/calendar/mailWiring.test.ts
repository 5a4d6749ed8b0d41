import { beforeEach, describe, expect, it, vi } from 'vitest'
import { failureOf } from '@/bridge/failure'
import { meetingDraftOf } from '@/services/calendar/meetingDraft'
import { descriptionOf, eventInvitationOf } from '@/services/mail/invitation'
import { offeredShareOf } from '@/services/sharing/syncRequest'

const sent: { op: string; attrs: Record<string, unknown> }[] = []
let answer: (op: string) => unknown = () => []

vi.mock('@/protocol/client', () => ({
  getVEXMOClient: () => ({
    escapeXml: (v: string) => v.replace(/&/g, '&amp;').replace(/"/g, '&quot;'),
    request: async (op: string, attrs: Record<string, unknown>) => {
      sent.push({ op, attrs })
      const out = answer(op)
      if (out instanceof Error) throw out
      return { data: out }
    },
  }),
}))
vi.mock('@/services/calendar/sessions', () => ({
  onCalendarSession: (mailbox: string, run: (s: string) => Promise<unknown>) =>
    run(`${mailbox}-CM-0`),
}))

const { acceptCalendarInvitation } = await import('@/services/calendar/invitations')

describe('a meeting from a message', () => {
  it('the sender chairs; To and Cc, each once and without the user, are required', () => {
    const draft = meetingDraftOf(
      {
        subject: 'Roadmap',
        from: 'Bob Brown <bob@example.test>',
        to: 'alice@example.test, "Carol, C." <carol@partner.example>; BOB@example.test',
        cc: 'dave@partner.example, carol@partner.example',
        textBody: '  Let us talk.  ',
      },
      'alice@example.test',
    )
    expect(draft.title).toBe('Roadmap')
    expect(draft.description).toBe('Let us talk.')
    expect(draft.start).toBeUndefined()
    expect(draft.attendees.map((a) => [a.email, a.name, a.role, a.partstat, a.rsvp])).toEqual([
      ['bob@example.test', 'Bob Brown', 'CHAIR', 'NEEDS-ACTION', true],
      ['carol@partner.example', 'Carol, C.', 'REQ-PARTICIPANT', 'NEEDS-ACTION', true],
      ['dave@partner.example', '', 'REQ-PARTICIPANT', 'NEEDS-ACTION', true],
    ])
  })

  it.each([
    // a sign-in name without a domain matches any address of that name, as the organiser does
    ['alice', ['bob@example.test']],
    ['alice@example.test', ['bob@example.test', 'alice@partner.example']],
    ['', ['bob@example.test', 'alice@example.test', 'alice@partner.example']],
  ])('the user %j is not invited', (own, invited) => {
    const draft = meetingDraftOf(
      {
        subject: 's',
        from: 'bob@example.test',
        to: 'ALICE@example.test',
        cc: 'alice@partner.example',
      },
      own,
    )
    expect(draft.attendees.map((a) => a.email.toLowerCase())).toEqual(invited)
  })

  it('an HTML-only message gives its text as the description', () => {
    const draft = meetingDraftOf(
      { subject: '', from: 'bob@example.test', to: '', htmlBody: '<p>Hi <b>there</b></p>' },
      '',
    )
    expect(draft.description).toBe('Hi there')
  })
})

describe('a sharing mail', () => {
  it.each([
    [
      { title: 'Subscribe: Calendar', request: 'mailboxSubscribe', params: '~bob/Calendar' },
      { title: 'Subscribe: Calendar', kind: 'mailbox', path: '~bob/Calendar' },
    ],
    [
      { title: 'Subscribe: Team', request: 'filesSubscribe', params: ' ~bob/Team ' },
      { title: 'Subscribe: Team', kind: 'files', path: '~bob/Team' },
    ],
    [{ request: 'mailboxSubscribe', params: 'INBOX' }, null],
    [{ request: 'mailboxSubscribe', params: '~bob/../alice/INBOX' }, null],
    [{ request: 'mailboxSubscribe', params: '~bob/' }, null],
    [{ request: 'folderDelete', params: '~bob/Calendar' }, null],
    [null, null],
  ])('%j offers %j', (request, offer) => {
    expect(offeredShareOf(request)).toEqual(offer)
  })
})

const XML =
  '<iCalendar xmlns="urn:ietf:params:xml:ns:xcal"><vCalendar method="REQUEST"><vevent>' +
  '<summary xmlns="">Design</summary><description xmlns="">Bring &amp; share\nideas</description>' +
  '<uid xmlns="">inv-1</uid></vevent></vCalendar></iCalendar>'

describe('an invitation in a message', () => {
  const request = (extra: object = {}) => ({
    type: 'vevent',
    method: 'REQUEST',
    uid: 'inv-1',
    iCalendarXml: XML,
    attachmentParts: [{ partId: '2', name: 'a.pdf' }, { name: 'bad' }],
    ...extra,
  })

  it('a REQUEST in a server folder can be answered, with its description and parts', () => {
    expect(eventInvitationOf(request(), 'INBOX')).toEqual({
      uid: 'inv-1',
      iCalendarXml: XML,
      attachmentParts: [{ partId: '2' }],
      description: 'Bring & share\nideas',
    })
  })

  it.each([
    ['a reply', request({ method: 'REPLY' }), 'INBOX'],
    ['a task', request({ type: 'vtodo' }), 'INBOX'],
    ['no iCalendar', request({ iCalendarXml: '' }), 'INBOX'],
    ['an IMAP folder', request(), '__imap__/acc/INBOX'],
  ])('%s cannot', (_what, r, folder) => {
    expect(eventInvitationOf(r, folder)).toBeNull()
  })

  it('an iCalendar without a description has none', () => {
    expect(descriptionOf(XML.replace(/<description[^]*<\/description>/, ''))).toBe('')
  })
})

describe('answering an invitation by mail', () => {
  beforeEach(() => {
    sent.length = 0
    answer = () => []
  })

  const invitation = {
    iCalendarXml: '<iCalendar/>',
    attachmentParts: [{ partId: '2' }],
    inboxFolder: 'INBOX-MM-1',
    inboxMessageUID: '42',
  }

  it('accepts with the message part copied, then removes the message', async () => {
    await acceptCalendarInvitation('Calendar', 'TENTATIVE', invitation)
    expect(sent).toEqual([
      {
        op: 'calendarAccept',
        attrs: {
          calendar: 'Calendar-CM-0',
          PARTSTAT: 'TENTATIVE',
          sendReply: 'yes',
          folder: 'INBOX-MM-1',
          body: '<iCalendar/><copyMIME folder="INBOX-MM-1" UID="42" partID="2"/>',
        },
      },
      {
        op: 'messageRemove',
        attrs: { folder: 'INBOX-MM-1', mode: 'Immediately', body: '<UID>42</UID>' },
      },
    ])
  })

  it('a newer version in the calendar counts as answered; another failure is passed on', async () => {
    answer = (op) =>
      op === 'calendarDecline' ? failureOf('Newer iCalendar item already exists') : []
    await acceptCalendarInvitation('Calendar', 'DECLINED', invitation)
    expect(sent.map((s) => s.op)).toEqual(['calendarDecline', 'messageRemove'])

    sent.length = 0
    answer = (op) => (op === 'calendarAccept' ? new Error('access denied') : [])
    await expect(acceptCalendarInvitation('Calendar', 'ACCEPTED', invitation)).rejects.toThrow(
      'access denied',
    )
    expect(sent.map((s) => s.op)).toEqual(['calendarAccept'])
  })
})
