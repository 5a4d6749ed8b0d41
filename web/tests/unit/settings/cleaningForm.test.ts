import { describe, expect, it } from 'vitest'
import type { MailboxInfo } from '@/bridge/imapTypes'
import { normalizeJob } from '@/services/cleaning/jobs'
import {
  cleaningFormOf,
  cleaningFormProblem,
  flatMailboxes,
  jobOfForm,
  jobTestSummary,
  newCleaningForm,
  sourceCandidates,
  splitKeywords,
  type CleaningForm,
} from '@/services/settings/cleaningForm'

const complete = (over: Partial<CleaningForm> = {}): CleaningForm => ({
  ...newCleaningForm('acc1'),
  name: 'News',
  targetFolder: 'Archive',
  keywords: 'news',
  ...over,
})

describe('cleaning job form checks', () => {
  it.each([
    // every fault at once: the account is named first, then each in the form's order
    [{ accountId: '', name: ' ', targetFolder: '', sourceFolders: [] }, 'Pick an account.'],
    [{ name: '  ', targetFolder: '', sourceFolders: [] }, 'Name is required.'],
    [{ targetFolder: '', sourceFolders: [] }, 'Pick a target folder.'],
    [{ sourceFolders: [] }, 'Pick at least one source folder.'],
    [
      { fields: [] },
      'Add keywords (with selected fields) or a predicate — empty jobs are blocked.',
    ],
    [
      { keywords: ' ,\n , ' },
      'Add keywords (with selected fields) or a predicate — empty jobs are blocked.',
    ],
    [{ keywords: '', unread: 'yes' as const }, null],
    [{ keywords: '', olderThanDays: '0' }, null],
    [{ keywords: '', hasAttachment: 'no' as const }, null],
    [{}, null],
  ])('%o → %s', (over, problem) => {
    expect(cleaningFormProblem(complete(over))).toBe(problem)
  })
})

describe('cleaning job form values', () => {
  it('splits keywords at line breaks and commas', () => {
    expect(splitKeywords(' a, b\n\nc ,, d\r\n')).toEqual(['a', 'b', 'c', 'd'])
  })

  it('turns the form into a job and back', () => {
    const job = normalizeJob(
      jobOfForm(
        complete({
          id: 'cj_1',
          keywords: 'x,\ny',
          olderThanDays: '30',
          hasAttachment: 'yes',
          unread: 'no',
          lookbackDays: 900,
        }),
      ) as Record<string, unknown>,
    )
    expect(job).toMatchObject({
      id: 'cj_1',
      keywords: ['x', 'y'],
      olderThanDays: 30,
      hasAttachment: true,
      unread: false,
      lookbackDays: 365,
    })
    expect(cleaningFormOf(job)).toMatchObject({
      keywords: 'x\ny',
      olderThanDays: '30',
      hasAttachment: 'yes',
      unread: 'no',
    })
  })

  it('leaves the optional tests out when the form says any', () => {
    const job = jobOfForm(complete())
    expect(job.olderThanDays).toBeUndefined()
    expect(job.hasAttachment).toBeUndefined()
    expect(job.unread).toBeUndefined()
    expect(job.id).toBeUndefined()
  })

  it('summarises a job in one line', () => {
    const base = normalizeJob({ fields: ['from', 'subject'], keywords: ['a', 'b'], mode: 'all' })
    expect(jobTestSummary(base)).toBe('all of [From (name + address), Subject] contains [a, b]')
    const noText = normalizeJob({
      keywords: [],
      olderThanDays: 7,
      hasAttachment: true,
      unread: false,
    })
    expect(jobTestSummary(noText)).toBe(
      '— no text match — · older than 7d · attach=true · unread=false',
    )
  })

  it('offers every mailbox but trash, junk and sent as a source', () => {
    const box = (path: string, type = 'normal', children: MailboxInfo[] = []): MailboxInfo => ({
      path,
      name: path,
      mailbox_type: type,
      total: 0,
      unseen: 0,
      children,
      attributes: [],
    })
    const tree = [
      box('INBOX', 'inbox', [box('INBOX/Lists')]),
      box('Sent', 'sent'),
      box('Trash', 'trash'),
      box('Junk', 'junk'),
    ]
    const flat = flatMailboxes(tree)
    expect(flat.map((b) => b.path)).toEqual(['INBOX', 'INBOX/Lists', 'Sent', 'Trash', 'Junk'])
    expect(sourceCandidates(flat).map((b) => b.path)).toEqual(['INBOX', 'INBOX/Lists'])
  })
})
