// Whether one message matches a cleaning job.
import type { ImapAddress, MessageDetail, MessageSummary } from '@/bridge/imapTypes'
import type { CleaningJob, JobField } from './jobs'

const DAY_MS = 86_400_000

const addressText = (list: readonly ImapAddress[] | undefined): string =>
  (list ?? []).map((a) => `${a.name ?? ''} <${a.email}>`).join(', ')

function headerValue(detail: MessageDetail | undefined, name: string): string {
  const wanted = name.toLowerCase()
  return (detail?.headers ?? [])
    .filter(([n]) => n.toLowerCase() === wanted)
    .map(([, v]) => v)
    .join(', ')
}

function fieldText(field: JobField, m: MessageSummary, detail?: MessageDetail): string {
  switch (field) {
    case 'subject':
      return m.subject ?? ''
    case 'from':
      return addressText(m.from)
    case 'to':
      return addressText(m.to)
    case 'cc':
      return addressText(m.cc)
    case 'replyTo':
      return headerValue(detail, 'Reply-To')
    case 'body':
      return detail ? `${detail.text_body ?? ''} ${detail.html_body ?? ''}` : ''
    case 'headerAny':
      return (detail?.headers ?? []).map(([n, v]) => `${n}: ${v}`).join('\n')
  }
}

export const hasTextTest = (job: CleaningJob): boolean =>
  job.fields.length > 0 && job.keywords.length > 0

export const hasOtherTests = (job: CleaningJob): boolean =>
  job.olderThanDays !== undefined || job.hasAttachment !== undefined || job.unread !== undefined

function textMatches(job: CleaningJob, m: MessageSummary, detail?: MessageDetail): boolean {
  const keywords = job.keywords.map((k) => k.toLowerCase()).filter((k) => k !== '')
  if (keywords.length === 0) return false
  const hit = (field: JobField) => {
    const text = fieldText(field, m, detail).toLowerCase()
    return keywords.some((k) => text.includes(k))
  }
  return job.mode === 'all' ? job.fields.every(hit) : job.fields.some(hit)
}

/** The job's tests on one message; `detail` carries bodies and headers when they were fetched. */
export function messageMatches(
  job: CleaningJob,
  m: MessageSummary,
  detail?: MessageDetail,
  now = Date.now(),
): boolean {
  const text = hasTextTest(job)
  if (!text && !hasOtherTests(job)) return false
  if (text && !textMatches(job, m, detail)) return false
  if (job.olderThanDays !== undefined) {
    const date = Date.parse(m.date)
    if (Number.isNaN(date) || now - date < job.olderThanDays * DAY_MS) return false
  }
  if (job.hasAttachment !== undefined && job.hasAttachment !== Boolean(m.has_attachments))
    return false
  if (job.unread !== undefined && job.unread !== !(m.flags ?? []).includes('Seen')) return false
  return true
}
