// Cleaning jobs: rules that move matching mail of a standard IMAP account to a target folder.

export type JobField = 'subject' | 'from' | 'to' | 'cc' | 'replyTo' | 'body' | 'headerAny'

export interface CleaningJob {
  id: string
  name: string
  enabled: boolean
  accountId: string
  sourceFolders: string[]
  fields: JobField[]
  keywords: string[]
  mode: 'any' | 'all'
  targetFolder: string
  lookbackDays: number
  olderThanDays?: number
  hasAttachment?: boolean
  unread?: boolean
}

/** The fields a job can test, with their labels. */
export const JOB_FIELDS: readonly { id: JobField; label: string }[] = [
  { id: 'subject', label: 'Subject' },
  { id: 'from', label: 'From (name + address)' },
  { id: 'to', label: 'To' },
  { id: 'cc', label: 'Cc' },
  { id: 'replyTo', label: 'Reply-To' },
  { id: 'body', label: 'Body (text + html)' },
  { id: 'headerAny', label: 'Any header' },
]

const FIELD_IDS: ReadonlySet<string> = new Set(JOB_FIELDS.map((f) => f.id))

/** The fields whose text is only in the fetched message. */
export const DETAIL_FIELDS: ReadonlySet<JobField> = new Set(['body', 'headerAny', 'replyTo'])

export function newJobId(now = Date.now()): string {
  let random = ''
  while (random.length < 8) random += Math.random().toString(36).slice(2)
  return `cj_${random.slice(0, 8)}${now.toString(36)}`
}

function textList(value: unknown, fallback: string[]): string[] {
  if (!Array.isArray(value)) return fallback
  const out: string[] = []
  for (const v of value) {
    const t = typeof v === 'string' ? v.trim() : ''
    if (t && !out.includes(t)) out.push(t)
  }
  return out
}

const optionalBool = (value: unknown): boolean | undefined =>
  typeof value === 'boolean' ? value : undefined

/** A job as stored, with every default filled and every list cleaned. */
export function normalizeJob(raw: Partial<CleaningJob> & Record<string, unknown>): CleaningJob {
  const fields = Array.isArray(raw.fields)
    ? [...new Set(raw.fields.filter((f): f is JobField => FIELD_IDS.has(String(f))))]
    : (['from'] as JobField[])
  const lookback = Number(raw.lookbackDays)
  const job: CleaningJob = {
    id: typeof raw.id === 'string' && raw.id ? raw.id : newJobId(),
    name: (typeof raw.name === 'string' ? raw.name.trim() : '') || 'Untitled job',
    enabled: typeof raw.enabled === 'boolean' ? raw.enabled : true,
    accountId: typeof raw.accountId === 'string' ? raw.accountId : '',
    sourceFolders: textList(raw.sourceFolders, ['INBOX']),
    fields,
    keywords: textList(raw.keywords, []),
    mode: raw.mode === 'all' ? 'all' : 'any',
    targetFolder: typeof raw.targetFolder === 'string' ? raw.targetFolder.trim() : '',
    lookbackDays:
      raw.lookbackDays !== undefined && Number.isFinite(lookback) && lookback >= 0 ? lookback : 20,
  }
  const older = Number(raw.olderThanDays)
  if (raw.olderThanDays !== undefined && raw.olderThanDays !== null && Number.isFinite(older))
    job.olderThanDays = older
  const attachment = optionalBool(raw.hasAttachment)
  if (attachment !== undefined) job.hasAttachment = attachment
  const unread = optionalBool(raw.unread)
  if (unread !== undefined) job.unread = unread
  return job
}
