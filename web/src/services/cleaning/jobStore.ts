// The cleaning jobs as the server preference "DerazCleaningJobs" (a JSON list in CDATA), with a
// mirror in local storage for when the preference is empty.
import { getPrefs, updateCachedPref } from '@/services/prefs/serverPrefs'
import { request } from '@/services/mail/wire'
import { normalizeJob, type CleaningJob } from './jobs'

export const JOBS_PREF = 'DerazCleaningJobs'
export const JOBS_MIRROR = 'zelvo-cleaning-jobs'

function parseList(text: string): CleaningJob[] {
  try {
    const parsed: unknown = JSON.parse(text)
    return Array.isArray(parsed)
      ? parsed
          .filter((j): j is Record<string, unknown> => j !== null && typeof j === 'object')
          .map((j) => normalizeJob(j))
      : []
  } catch {
    return []
  }
}

function readMirror(): CleaningJob[] {
  try {
    const text = localStorage.getItem(JOBS_MIRROR)
    if (!text) return []
    const parsed: unknown = JSON.parse(text)
    return Array.isArray(parsed) ? (parsed as CleaningJob[]) : []
  } catch {
    return []
  }
}

function writeMirror(jobs: CleaningJob[]): void {
  try {
    localStorage.setItem(JOBS_MIRROR, JSON.stringify(jobs))
  } catch (err) {
    console.warn('[Cleaning] mirror write failed:', err)
  }
}

export function listCleaningJobs(): CleaningJob[] {
  const value = getPrefs()[JOBS_PREF]
  const jobs = typeof value === 'string' && value.trim() ? parseList(value) : []
  if (jobs.length === 0) return readMirror()
  writeMirror(jobs)
  return jobs
}

/** "]]>" cannot stand inside CDATA: its ">" is written as the JSON escape. */
const cdataSafe = (json: string): string => json.replace(/]]>/g, ']]\\u003e')

async function storeJobs(jobs: CleaningJob[]): Promise<CleaningJob[]> {
  const normalized = jobs.map((j) => normalizeJob(j as CleaningJob & Record<string, unknown>))
  const json = cdataSafe(JSON.stringify(normalized))
  await request('prefsStore', { body: `<${JOBS_PREF}><![CDATA[${json}]]></${JOBS_PREF}>` })
  updateCachedPref(JOBS_PREF, json)
  writeMirror(normalized)
  return normalized
}

export function saveCleaningJob(job: Partial<CleaningJob>): Promise<CleaningJob[]> {
  const next = normalizeJob(job as Partial<CleaningJob> & Record<string, unknown>)
  const jobs = listCleaningJobs()
  const at = jobs.findIndex((j) => j.id === next.id)
  if (at >= 0) jobs[at] = next
  else jobs.push(next)
  return storeJobs(jobs)
}

export function deleteCleaningJob(id: string): Promise<CleaningJob[]> {
  return storeJobs(listCleaningJobs().filter((j) => j.id !== id))
}
