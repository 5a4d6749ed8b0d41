// Poll files as the server sees them: a vote re-reads the file and replaces only the voter's
// row; the mails carry the texts and each participant's link.
import { beforeEach, describe, expect, it, vi } from 'vitest'
import type { Poll } from '@/services/polls/types'

const fake = vi.hoisted(() => ({
  files: new Map<string, string>(),
  sent: [] as { op: string; attrs: Record<string, unknown> }[],
}))

vi.mock('@/protocol/client', () => {
  const client = {
    session: { realName: 'Alice Adams' },
    getUserName: () => 'alice@example.test',
    getSessionId: () => 'S1',
    getBaseUrl: () => 'https://mail.example.test/',
    async request(op: string, attrs: Record<string, unknown> = {}) {
      fake.sent.push({ op, attrs })
      const name = String(attrs.fileName ?? '')
      if (op === 'fileRead') {
        const text = fake.files.get(name)
        if (text === undefined) throw new Error('file not found')
        const base64 = Buffer.from(text, 'utf8').toString('base64')
        return {
          id: 'r',
          data: [{ _tagName: 'fileRead', _children: [{ _tagName: 'base64', _text: base64 }] }],
        }
      }
      if (op === 'fileWrite') {
        const base64 = /<base64>(.*)<\/base64>/.exec(String(attrs.body))![1]!
        fake.files.set(name, Buffer.from(base64, 'base64').toString('utf8'))
      }
      return { id: 'r', data: [] }
    },
  }
  return { getVEXMOClient: () => client, currentVEXMOClient: () => client }
})
vi.mock('@/bridge/host', () => ({
  host: () => ({ serverBaseUrl: () => 'https://mail.example.test/' }),
}))

const { saveOwnRow, savePoll } = await import('@/services/polls/pollStorage')
const { cancelPoll, eventDraftOf, sendPoll } = await import('@/services/polls/pollActions')

const FILE = 'private/zelvo-polls/poll-1.json'
const row = (email: string, internal = true) => ({
  email,
  name: '',
  type: 'mandatory' as const,
  internal,
  votes: {},
  responded: false,
})

const poll = (): Poll => ({
  id: 'poll-1',
  title: 'Plan <Q1> & "go"',
  description: 'Bring ideas',
  location: 'Room 4',
  duration: 60,
  slots: [
    { id: 's1', date: '2027-01-04', time: '23:30', endTime: '00:30' },
    { id: 's2', date: '2027-01-05', time: '09:00', endTime: '10:00' },
  ],
  participants: [
    row('alice@example.test'),
    row('bob@example.test'),
    row('carol@partner.example', false),
  ],
  organizer: 'alice@example.test',
  organizerName: 'Alice Adams',
  status: 'open',
  resolvedSlotId: null,
  created: '2027-01-01T00:00:00.000Z',
  deadline: null,
  accessPwd: 'Zq7mK2pX9aLw',
})

const stored = (): Poll => JSON.parse(fake.files.get(FILE)!) as Poll

beforeEach(() => {
  fake.files.clear()
  fake.sent.length = 0
})

describe('a vote', () => {
  it('keeps the votes written since the poll was read and replaces only the own row', async () => {
    await savePoll(poll())
    const seen = poll()
    // the gateway writes carol's vote after the page read the poll
    const meanwhile = stored()
    meanwhile.participants[2]!.votes = { s1: 'preferred' }
    meanwhile.participants[2]!.responded = true
    fake.files.set(FILE, JSON.stringify(meanwhile))

    const mine = { ...seen.participants[0]!, votes: { s2: 'preferred' as const } }
    const written = await saveOwnRow({ owner: '', id: 'poll-1' }, 'alice@example.test', mine)

    expect(stored()).toEqual(written)
    expect(written.participants.map((p) => [p.email, p.votes, p.responded])).toEqual([
      ['alice@example.test', { s2: 'preferred' }, false],
      ['bob@example.test', {}, false],
      ['carol@partner.example', { s1: 'preferred' }, true],
    ])
  })

  it('writes into the file the poll came from, and fails when it is gone', async () => {
    fake.files.set('~bob/private/zelvo-polls/poll-1.json', JSON.stringify(poll()))
    const source = { owner: 'bob', id: 'poll-1' }
    await saveOwnRow(source, 'alice', { ...poll().participants[0]!, votes: { s1: 'available' } })
    expect(fake.sent.filter((s) => s.op === 'fileWrite').map((s) => s.attrs.fileName)).toEqual([
      '~bob/private/zelvo-polls/poll-1.json',
    ])
    expect(fake.files.has(FILE)).toBe(false)
    await expect(
      saveOwnRow({ owner: 'bob', id: 'gone' }, 'alice', poll().participants[0]!),
    ).rejects.toThrow('file not found')
  })
})

describe('mails', () => {
  const mails = () =>
    fake.sent.filter((s) => s.op === 'messageSubmit').map((s) => String(s.attrs.body))

  it('invites everyone but the organiser with their own link and sets the access password', async () => {
    const sent = await sendPoll({ ...poll(), status: 'draft' }, new Set(['s2']))
    expect(sent.status).toBe('open')
    expect(stored().participants[0]).toMatchObject({
      votes: { s1: 'available', s2: 'preferred' },
      responded: true,
    })
    expect(fake.sent.find((s) => s.op === 'fileAttrWrite')?.attrs.body).toBe(
      '<accessPwd><key>Zq7mK2pX9aLw</key></accessPwd>',
    )
    const [bob, carol, ...rest] = mails()
    expect(rest).toEqual([])
    const e = (address: string) => encodeURIComponent(Buffer.from(address).toString('base64'))
    expect(bob).toContain('<To>bob@example.test</To>')
    expect(bob).toContain(
      `Vote here: https://mail.example.test/#/calendar?poll=poll-1&amp;e=${e('bob@example.test')}`,
    )
    expect(carol).toContain(
      'https://mail.example.test/sys/zelvogw.wzqk/poll/~alice@example.test/poll-1/pwd/Zq7mK2pX9aLw/' +
        `?e=${e('carol@partner.example')}`,
    )
    expect(bob).toContain(
      '<Subject>📅 Plan &lt;Q1&gt; &amp; &quot;go&quot; — Please vote on a time</Subject>',
    )
    expect(bob).toContain('  - Mon, Jan 4 23:30 - 00:30\n  - Tue, Jan 5 09:00 - 10:00')
    expect(bob).toContain('Duration: 60 min | Location: Room 4')
    // the HTML part is escaped once for HTML and once more inside the request
    expect(bob).toContain(
      '&lt;h2&gt;Plan &amp;lt;Q1&amp;gt; &amp;amp; &amp;quot;go&amp;quot;&lt;/h2&gt;',
    )
  })

  it('tells everyone but the organiser about a cancellation, then removes the file', async () => {
    await savePoll(poll())
    await cancelPoll(poll(), '  Room gone ')
    const bodies = mails()
    expect(bodies).toHaveLength(2)
    expect(bodies[0]).toContain('<Subject>Cancelled: Plan')
    expect(bodies[0]).toContain(
      'Alice Adams has cancelled this scheduling poll.\n\nReason: Room gone<',
    )
    expect(fake.sent.at(-1)).toMatchObject({ op: 'fileRemove', attrs: { fileName: FILE } })
  })
})

describe('the event of a resolved poll', () => {
  it.each([
    ['s2', '20270105T090000', '20270105T100000'],
    ['s1', '20270104T233000', '20270105T003000'],
  ])('slot %s runs from %s to %s, with everyone invited', (slot, start, end) => {
    const draft = eventDraftOf(
      { ...poll(), participants: [row('a@x'), { ...row('b@y'), type: 'optional' }] },
      slot,
    )
    expect(draft).toMatchObject({ title: poll().title, location: 'Room 4', start, end })
    expect(draft!.attendees.map((a) => [a.email, a.role, a.partstat, a.rsvp])).toEqual([
      ['a@x', 'REQ-PARTICIPANT', 'NEEDS-ACTION', true],
      ['b@y', 'OPT-PARTICIPANT', 'NEEDS-ACTION', true],
    ])
  })
})
