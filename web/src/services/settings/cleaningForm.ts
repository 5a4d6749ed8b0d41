// The cleaning-job form of the settings: its fields as typed, the checks before a save, and the
// one-line summary of a stored job.
import type { MailboxInfo } from '@/bridge/imapTypes'
import { JOB_FIELDS, type CleaningJob, type JobField } from '@/services/cleaning/jobs'

/** A yes/no test of the form: "" for any, else "yes" or "no". */
export type TriState = '' | 'yes' | 'no'

export interface CleaningForm {
  id: string
  accountId: string
  name: string
  sourceFolders: string[]
  fields: JobField[]
  mode: 'any' | 'all'
  keywords: string
  olderThanDays: string
  hasAttachment: TriState
  unread: TriState
  targetFolder: string
  lookbackDays: number
  enabled: boolean
}

export const newCleaningForm = (accountId: string): CleaningForm => ({
  id: '',
  accountId,
  name: '',
  sourceFolders: ['INBOX'],
  fields: ['from'],
  mode: 'any',
  keywords: '',
  olderThanDays: '',
  hasAttachment: '',
  unread: '',
  targetFolder: '',
  lookbackDays: 20,
  enabled: true,
})

const triOf = (value: boolean | undefined): TriState =>
  value === undefined ? '' : value ? 'yes' : 'no'
const boolOf = (value: TriState): boolean | undefined =>
  value === '' ? undefined : value === 'yes'

export const cleaningFormOf = (job: CleaningJob): CleaningForm => ({
  id: job.id,
  accountId: job.accountId,
  name: job.name,
  sourceFolders: [...job.sourceFolders],
  fields: [...job.fields],
  mode: job.mode,
  keywords: job.keywords.join('\n'),
  olderThanDays: job.olderThanDays === undefined ? '' : String(job.olderThanDays),
  hasAttachment: triOf(job.hasAttachment),
  unread: triOf(job.unread),
  targetFolder: job.targetFolder,
  lookbackDays: job.lookbackDays,
  enabled: job.enabled,
})

/** Keywords split at line breaks and commas, trimmed, empty ones dropped. */
export const splitKeywords = (text: string): string[] =>
  text
    .split(/[\n,]/)
    .map((k) => k.trim())
    .filter((k) => k !== '')

function olderThan(text: string): number | undefined {
  const days = Number(text.trim())
  return text.trim() !== '' && Number.isFinite(days) && days >= 0 ? days : undefined
}

/** The job a form stands for; the lookback is held to 1…365 days. */
export function jobOfForm(form: CleaningForm): Partial<CleaningJob> {
  const lookback = Math.round(Number(form.lookbackDays))
  const job: Partial<CleaningJob> = {
    accountId: form.accountId,
    name: form.name.trim(),
    enabled: form.enabled,
    sourceFolders: form.sourceFolders,
    fields: form.fields,
    keywords: splitKeywords(form.keywords),
    mode: form.mode,
    targetFolder: form.targetFolder,
    lookbackDays: Number.isFinite(lookback) ? Math.min(365, Math.max(1, lookback)) : 20,
    olderThanDays: olderThan(form.olderThanDays),
    hasAttachment: boolOf(form.hasAttachment),
    unread: boolOf(form.unread),
  }
  if (form.id) job.id = form.id
  return job
}

/** The first reason a form cannot be saved, in the order the form is read; null when it can. */
export function cleaningFormProblem(form: CleaningForm): string | null {
  if (!form.accountId) return 'Pick an account.'
  if (!form.name.trim()) return 'Name is required.'
  if (!form.targetFolder) return 'Pick a target folder.'
  if (form.sourceFolders.length === 0) return 'Pick at least one source folder.'
  const textTest = form.fields.length > 0 && splitKeywords(form.keywords).length > 0
  const otherTest =
    olderThan(form.olderThanDays) !== undefined || form.hasAttachment !== '' || form.unread !== ''
  if (!textTest && !otherTest) {
    return 'Add keywords (with selected fields) or a predicate — empty jobs are blocked.'
  }
  return null
}

const HIDDEN_SOURCES = new Set(['trash', 'junk', 'sent'])

/** Every mailbox of an account's tree, depth first. */
export function flatMailboxes(boxes: readonly MailboxInfo[]): MailboxInfo[] {
  return boxes.flatMap((box) => [box, ...flatMailboxes(box.children ?? [])])
}

/** The mailboxes offered as sources: all but trash, junk and sent. */
export const sourceCandidates = (boxes: readonly MailboxInfo[]): MailboxInfo[] =>
  boxes.filter((box) => !HIDDEN_SOURCES.has(box.mailbox_type))

const fieldLabel = (id: JobField): string => JOB_FIELDS.find((f) => f.id === id)?.label ?? id

/** The job's tests in one line, e.g. "any of [From (name + address)] contains [news]". */
export function jobTestSummary(job: CleaningJob): string {
  let text =
    job.fields.length > 0 && job.keywords.length > 0
      ? `${job.mode === 'all' ? 'all of' : 'any of'} [${job.fields.map(fieldLabel).join(', ')}] contains [${job.keywords.join(', ')}]`
      : '— no text match —'
  if (job.olderThanDays !== undefined) text += ` · older than ${job.olderThanDays}d`
  if (job.hasAttachment !== undefined) text += ` · attach=${String(job.hasAttachment)}`
  if (job.unread !== undefined) text += ` · unread=${String(job.unread)}`
  return text
}
