// Running a cleaning job on demand: a preview of its matches, or the real move.
import { messageOf } from '@/bridge/failure'
import * as imap from '@/bridge/imap'
import type { MessageSummary } from '@/bridge/imapTypes'
import type { CleaningJob } from './jobs'
import { moveMatches, selectMatches } from './selection'

const DAY_MS = 86_400_000
const LIST_LIMIT = 1000
export const PREVIEW_SAMPLES = 25

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec']

/** The IMAP search key of the job's look-back window, e.g. "SINCE 05-Jan-2026". */
export function sinceKey(lookbackDays: number, now = Date.now()): string {
  const d = new Date(now - lookbackDays * DAY_MS)
  const day = String(d.getDate()).padStart(2, '0')
  return `SINCE ${day}-${MONTHS[d.getMonth()]}-${d.getFullYear()}`
}

async function candidates(job: CleaningJob, folder: string, key: string) {
  try {
    return await imap.searchMessages(job.accountId, key, folder, 'raw')
  } catch {
    // a failing search falls back to listing the folder; when that fails too, nothing matches
    try {
      return await imap.getMessages(job.accountId, folder, LIST_LIMIT)
    } catch (err) {
      console.warn('[Cleaning] listing failed:', folder, messageOf(err))
      return []
    }
  }
}

export interface PreviewResult {
  total: number
  sample: MessageSummary[]
  perFolder: Record<string, number>
}

export interface RunResult {
  moved: number
  perFolder: Record<string, number>
}

export function runCleaningJob(job: CleaningJob, opts: { preview: true }): Promise<PreviewResult>
export function runCleaningJob(job: CleaningJob, opts?: { preview?: false }): Promise<RunResult>
export async function runCleaningJob(
  job: CleaningJob,
  opts: { preview?: boolean } = {},
): Promise<PreviewResult | RunResult> {
  const now = Date.now()
  const key = sinceKey(job.lookbackDays, now)
  const folders = job.sourceFolders.length > 0 ? job.sourceFolders : ['INBOX']
  const matches: MessageSummary[] = []
  const perFolder: Record<string, number> = {}
  for (const folder of folders) {
    const listed = (await candidates(job, folder, key)).map((m) => ({
      ...m,
      mailbox: m.mailbox || folder,
    }))
    const found = await selectMatches(job, listed, now)
    perFolder[folder] = found.length
    matches.push(...found)
  }
  if (opts.preview) {
    return { total: matches.length, sample: matches.slice(0, PREVIEW_SAMPLES), perFolder }
  }
  return { moved: await moveMatches(job, matches), perFolder }
}
