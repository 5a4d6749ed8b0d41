import { beforeEach, describe, expect, it, vi } from 'vitest'
import * as fake from './fakeImap'

vi.mock('@/bridge/imap', async () => (await import('./fakeImap')).imapMock)
const notices: unknown[] = []
const stored: string[] = []
vi.mock('@/services/mail/wire', () => ({
  request: async (op: string, attrs: { body: string }) => {
    stored.push(`${op} ${attrs.body}`)
    return []
  },
}))
vi.mock('@/services/notify/cleaningResult', () => ({
  notifyCleaningResult: async (r: unknown) => {
    notices.push(r)
  },
}))

const { normalizeJob } = await import('@/services/cleaning/jobs')
const { messageMatches } = await import('@/services/cleaning/matching')
const { runCleaningJob, sinceKey } = await import('@/services/cleaning/run')
const { runLiveCleaningJobs } = await import('@/services/cleaning/liveRun')
const { deleteCleaningJob, listCleaningJobs, saveCleaningJob } =
  await import('@/services/cleaning/jobStore')
const { updateCachedPref } = await import('@/services/prefs/serverPrefs')

const DAY = 86_400_000
const NOW = Date.parse('2026-01-25T12:00:00Z')

const job = (over: Record<string, unknown> = {}) =>
  normalizeJob({ accountId: 'acc', targetFolder: 'Archive', ...over })

beforeEach(() => {
  fake.reset()
  notices.length = 0
  stored.length = 0
  localStorage.clear()
  updateCachedPref('DerazCleaningJobs', '')
})

describe('a job on one message', () => {
  const m = fake.summary('INBOX', 1, {
    subject: 'Weekly Newsletter',
    from: [{ name: 'Shop', email: 'news@shop.example' }],
    date: new Date(NOW - 10 * DAY).toUTCString(),
    flags: [],
    has_attachments: true,
  })
  it.each([
    ['no tests matches nothing', { fields: [], keywords: [] }, false],
    ['fields without keywords match nothing', { fields: ['subject'], keywords: [] }, false],
    ['a subject keyword, any case', { fields: ['subject'], keywords: ['NEWSLETTER'] }, true],
    ['from holds "name <address>"', { fields: ['from'], keywords: ['shop <news@'] }, true],
    [
      'mode all needs every field',
      { fields: ['subject', 'to'], keywords: ['weekly'], mode: 'all' },
      false,
    ],
    ['mode any needs one field', { fields: ['subject', 'to'], keywords: ['weekly'] }, true],
    ['older than 9 days', { olderThanDays: 9 }, true],
    ['older than 11 days', { olderThanDays: 11 }, false],
    ['unread true on a message without Seen', { unread: true }, true],
    ['unread false on a message without Seen', { unread: false }, false],
    ['has an attachment', { hasAttachment: true }, true],
  ])('%s', (_name, over, expected) => {
    const j = job({ fields: ['from'], keywords: [], ...over })
    expect(messageMatches(j, m, undefined, NOW)).toBe(expected)
  })

  it('an unreadable date fails the age test', () => {
    expect(messageMatches(job({ olderThanDays: 1 }), { ...m, date: 'soon' }, undefined, NOW)).toBe(
      false,
    )
  })

  it('replyTo and headerAny test the fetched headers', () => {
    const detail = {
      ...m,
      bcc: [],
      text_body: '',
      html_body: '',
      attachments: [],
      headers: [
        ['Reply-To', 'lists@shop.example'],
        ['List-Id', 'promo.shop.example'],
      ] as [string, string][],
    }
    expect(messageMatches(job({ fields: ['replyTo'], keywords: ['lists@'] }), m, detail)).toBe(true)
    expect(
      messageMatches(job({ fields: ['headerAny'], keywords: ['list-id: promo'] }), m, detail),
    ).toBe(true)
    expect(messageMatches(job({ fields: ['replyTo'], keywords: ['lists@'] }), m)).toBe(false)
  })
})

describe('normalising', () => {
  it('fills defaults and cleans lists', () => {
    const j = normalizeJob({
      name: '  ',
      sourceFolders: [' INBOX ', '', 'INBOX', 'Lists'],
      keywords: ['a', ' a ', ''],
      fields: ['from', 'from', 'nope'] as never,
      mode: 3 as never,
      lookbackDays: -1,
    })
    expect(j).toMatchObject({
      name: 'Untitled job',
      enabled: true,
      sourceFolders: ['INBOX', 'Lists'],
      keywords: ['a'],
      fields: ['from'],
      mode: 'any',
      lookbackDays: 20,
    })
    expect(j.id).toMatch(/^cj_[0-9a-z]{8}[0-9a-z]+$/)
  })
})

describe('storing', () => {
  it('writes the list as CDATA, mirrors it, and reads the mirror when the preference is empty', async () => {
    const jobs = await saveCleaningJob({ accountId: 'acc', name: 'A ]]> B', keywords: ['x'] })
    expect(stored[0]).toMatch(
      /^prefsStore <DerazCleaningJobs><!\[CDATA\[\[.*\]\]\]><\/DerazCleaningJobs>$/,
    )
    expect(stored[0]).not.toContain('A ]]> B')
    expect(listCleaningJobs().map((j) => j.name)).toEqual(['A ]]> B'])
    const id = jobs[0]!.id
    await saveCleaningJob({ ...jobs[0]!, name: 'Renamed' })
    expect(listCleaningJobs().map((j) => [j.id, j.name])).toEqual([[id, 'Renamed']])
    updateCachedPref('DerazCleaningJobs', '')
    expect(listCleaningJobs().map((j) => j.name)).toEqual(['Renamed'])
    expect(await deleteCleaningJob(id)).toEqual([])
  })
})

describe('on-demand runs', () => {
  it('the search key: lookbackDays 0 is today, two-digit day', () => {
    const now = new Date(2026, 0, 5, 9, 30).getTime()
    expect(sinceKey(0, now)).toBe('SINCE 05-Jan-2026')
    expect(sinceKey(10, now)).toBe('SINCE 26-Dec-2025')
  })

  it('a preview of 30 matches shows 25 samples and the total', async () => {
    fake.boxes.set(
      'INBOX',
      Array.from({ length: 30 }, (_, i) => fake.summary('INBOX', i + 1, { subject: 'promo' })),
    )
    const r = await runCleaningJob(job({ fields: ['subject'], keywords: ['promo'] }), {
      preview: true,
    })
    expect(r.total).toBe(30)
    expect(r.sample).toHaveLength(25)
    expect(r.perFolder).toEqual({ INBOX: 30 })
    expect(fake.calls.filter((c) => c.cmd === 'moveMessagesBatch')).toHaveLength(0)
  })

  it('a target that is also a source never moves what is already there', async () => {
    fake.boxes.set('INBOX', [fake.summary('INBOX', 1, { subject: 'promo' })])
    fake.boxes.set('Archive', [fake.summary('Archive', 2, { subject: 'promo' })])
    const r = await runCleaningJob(
      job({ sourceFolders: ['INBOX', 'Archive'], fields: ['subject'], keywords: ['promo'] }),
    )
    expect(r.moved).toBe(1)
    const moves = fake.calls.filter((c) => c.cmd === 'moveMessagesBatch')
    expect(moves.map((c) => c.args)).toEqual([['INBOX', ['1'], 'Archive']])
  })

  it('a failing search falls back to listing 1000, and at most 500 are tested', async () => {
    fake.failing.add('searchMessages')
    fake.boxes.set(
      'INBOX',
      Array.from({ length: 600 }, (_, i) => fake.summary('INBOX', i + 1, { subject: 'promo' })),
    )
    const r = await runCleaningJob(job({ fields: ['subject'], keywords: ['promo'] }), {
      preview: true,
    })
    expect(fake.calls.find((c) => c.cmd === 'getMessages')?.args).toEqual(['INBOX', 1000])
    expect(r.total).toBe(500)
  })

  it('a body test reads the message and gives an unread one its flags back', async () => {
    fake.boxes.set('INBOX', [
      fake.summary('INBOX', 1, { flags: ['Flagged'] }),
      fake.summary('INBOX', 2, { flags: ['Seen'] }),
    ])
    fake.details.set('INBOX/1', { text_body: 'Unsubscribe here' })
    const r = await runCleaningJob(job({ fields: ['body'], keywords: ['unsubscribe'] }), {
      preview: true,
    })
    expect(r.total).toBe(1)
    const restores = fake.calls.filter((c) => c.cmd === 'setFlags').map((c) => c.args)
    expect(restores).toEqual([['INBOX', '1', ['Flagged']]])
    expect(fake.boxes.get('INBOX')![0]!.flags).toEqual(['Flagged'])
  })
})

describe('live runs', () => {
  it('move the new matches and raise the notice; other jobs and mailboxes stay out', async () => {
    const jobs = [
      job({ id: 'cj_a', name: 'Promos', fields: ['subject'], keywords: ['promo'] }),
      job({ id: 'cj_b', enabled: false, fields: ['subject'], keywords: ['promo'] }),
      job({ id: 'cj_c', sourceFolders: ['Lists'], fields: ['subject'], keywords: ['promo'] }),
      job({ id: 'cj_d', accountId: 'other', fields: ['subject'], keywords: ['promo'] }),
    ]
    updateCachedPref('DerazCleaningJobs', JSON.stringify(jobs))
    fake.boxes.set('INBOX', [
      fake.summary('INBOX', 7, { subject: 'old promo' }),
      fake.summary('INBOX', 8, { subject: 'promo' }),
      fake.summary('INBOX', 9, { subject: 'hello' }),
    ])
    await runLiveCleaningJobs('acc', 'INBOX', [8, 9])
    expect(fake.boxes.get('INBOX')!.map((m) => m.uid)).toEqual(['7', '9'])
    expect(notices).toEqual([
      {
        accountId: 'acc',
        jobId: 'cj_a',
        jobName: 'Promos',
        sourceMailbox: 'INBOX',
        destMailbox: 'Archive',
        matched: 1,
        moved: 1,
      },
    ])
  })

  it('a failing move is logged, not thrown', async () => {
    updateCachedPref(
      'DerazCleaningJobs',
      JSON.stringify([job({ fields: ['subject'], keywords: ['promo'] })]),
    )
    fake.boxes.set('INBOX', [fake.summary('INBOX', 1, { subject: 'promo' })])
    fake.failing.add('moveMessagesBatch')
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    await runLiveCleaningJobs('acc', 'INBOX', [1])
    expect(errors.mock.calls[0]?.[0]).toBe('[Cleaning] runLiveOnMailbox failed:')
    expect(notices).toEqual([])
    errors.mockRestore()
  })
})
