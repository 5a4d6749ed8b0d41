import { pushNotice } from '@/bridge/notifyCenter'
import { inQuietHours } from './filters'
import type { NotifyItem } from '@/bridge/notifyItem'
import { notifyPrefs } from './prefs'

export interface CleaningResult {
  accountId: string
  jobId: string
  jobName?: string
  sourceMailbox: string
  destMailbox: string
  matched: number
  moved: number
}

function lastSegment(path: string): string {
  const segments = path.split(/[/.]/).filter((s) => s !== '')
  return segments[segments.length - 1] ?? path
}

/** A cleaning job's result as a lasting notice; mute does not hold it back. */
export async function notifyCleaningResult(r: CleaningResult): Promise<void> {
  const prefs = notifyPrefs()
  if (!prefs.enabled || inQuietHours(prefs) || !prefs.channels.mail) return
  if (prefs.accountMail[r.accountId] === false || r.moved <= 0) return
  const name = r.jobName || `Job ${r.jobId.slice(0, 8)}`
  const messages = r.moved === 1 ? '1 message' : `${r.moved} messages`
  const folder = encodeURIComponent(`__imap__/${r.accountId}/${r.destMailbox}`)
  const item: NotifyItem = {
    id: `cleaning::${r.jobId}::${Date.now()}`,
    kind: 'mail',
    title: `🧹 ${name}`,
    body: `Moved ${messages} from ${lastSegment(r.sourceMailbox)} → ${lastSegment(r.destMailbox)}`,
    meta: `${r.accountId} · matched ${r.matched}`,
    persistent: true,
    actions: [],
    route: `/?folder=${folder}`,
  }
  try {
    await pushNotice(item)
  } catch (err) {
    console.warn('[notify] notifyCleaningResult failed:', err)
  }
}
