// Cleaning jobs run on new mail of a watched mailbox.
import * as imap from '@/bridge/imap'
import type { MessageSummary } from '@/bridge/imapTypes'
import { notifyCleaningResult } from '@/services/notify/cleaningResult'
import { listCleaningJobs } from './jobStore'
import { moveMatches, selectMatches } from './selection'

export interface LiveJobResult {
  jobId: string
  matched: number
  moved: number
}

/** Runs the account's enabled jobs that watch `mailbox` on its new messages. A failing move
 * rejects. */
export async function runLiveOnMailbox(
  accountId: string,
  mailbox: string,
  messages: readonly MessageSummary[],
): Promise<LiveJobResult[]> {
  const jobs = listCleaningJobs().filter(
    (j) =>
      j.enabled &&
      j.accountId === accountId &&
      (j.sourceFolders.length === 0 || j.sourceFolders.includes(mailbox)),
  )
  const results: LiveJobResult[] = []
  let left = messages.map((m) => ({ ...m, mailbox: m.mailbox || mailbox }))
  for (const job of jobs) {
    const matches = await selectMatches(job, left)
    const moved = await moveMatches(job, matches)
    results.push({ jobId: job.id, matched: matches.length, moved })
    if (moved > 0) {
      const gone = new Set(matches.map((m) => m.uid))
      left = left.filter((m) => !gone.has(m.uid))
      await notifyCleaningResult({
        accountId,
        jobId: job.id,
        jobName: job.name,
        sourceMailbox: mailbox,
        destMailbox: job.targetFolder || '(unknown)',
        matched: matches.length,
        moved,
      })
    }
  }
  return results
}

/** The summaries of the named UIDs: one UID search, else the mailbox's listing. */
async function summariesOf(
  accountId: string,
  mailbox: string,
  uids: readonly number[],
): Promise<MessageSummary[]> {
  const wanted = new Set(uids.map(String))
  try {
    const found = await imap.searchMessages(
      accountId,
      `UID ${[...wanted].join(',')}`,
      mailbox,
      'raw',
    )
    return found.filter((m) => wanted.has(String(m.uid)))
  } catch {
    const listed = await imap.getMessages(accountId, mailbox, Math.max(50, uids.length * 2))
    return listed.filter((m) => wanted.has(String(m.uid)))
  }
}

/** Runs the live jobs on the messages with these UIDs, new in `mailbox`; nothing to do without
 * jobs. Failures are logged. */
export async function runLiveCleaningJobs(
  accountId: string,
  mailbox: string,
  newUids: number[],
): Promise<void> {
  if (newUids.length === 0) return
  const watching = listCleaningJobs().some(
    (j) =>
      j.enabled &&
      j.accountId === accountId &&
      (j.sourceFolders.length === 0 || j.sourceFolders.includes(mailbox)),
  )
  if (!watching) return
  try {
    const messages = await summariesOf(accountId, mailbox, newUids)
    await runLiveOnMailbox(accountId, mailbox, messages)
  } catch (err) {
    console.error('[Cleaning] runLiveOnMailbox failed:', err)
  }
}
