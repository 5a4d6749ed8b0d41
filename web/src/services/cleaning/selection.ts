// Picking a job's matches from listed messages, and moving them.
import { messageOf } from '@/bridge/failure'
import * as imap from '@/bridge/imap'
import type { MessageDetail, MessageSummary } from '@/bridge/imapTypes'
import { DETAIL_FIELDS, type CleaningJob } from './jobs'
import { messageMatches } from './matching'

export const MAX_CANDIDATES = 500

/** Reads a message for its bodies and headers. Reading marks it read on the server, so an
 * unread message gets its earlier flags back. A failure leaves it without detail. */
export async function readForTest(
  accountId: string,
  m: MessageSummary,
): Promise<MessageDetail | undefined> {
  try {
    const detail = await imap.getMessage(accountId, m.mailbox, m.uid)
    if (!m.flags.includes('Seen')) {
      await imap
        .setFlags(accountId, m.mailbox, m.uid, m.flags)
        .catch((err: unknown) => console.warn('[Cleaning] flag restore failed:', err))
    }
    return detail
  } catch (err) {
    console.warn('[Cleaning] message read failed:', m.uid, messageOf(err))
    return undefined
  }
}

const inSources = (job: CleaningJob, mailbox: string): boolean =>
  job.sourceFolders.length === 0 || job.sourceFolders.includes(mailbox)

/** The matches among at most 500 messages. */
export async function selectMatches(
  job: CleaningJob,
  messages: readonly MessageSummary[],
  now = Date.now(),
): Promise<MessageSummary[]> {
  const needsDetail = job.keywords.length > 0 && job.fields.some((f) => DETAIL_FIELDS.has(f))
  const out: MessageSummary[] = []
  for (const m of messages.slice(0, MAX_CANDIDATES)) {
    if (!inSources(job, m.mailbox) || m.mailbox === job.targetFolder) continue
    const detail = needsDetail ? await readForTest(job.accountId, m) : undefined
    if (messageMatches(job, m, detail, now)) out.push(m)
  }
  return out
}

/** Moves the matches to the job's target, one batch per mailbox; answers how many moved. */
export async function moveMatches(
  job: CleaningJob,
  matches: readonly MessageSummary[],
): Promise<number> {
  const byMailbox = new Map<string, string[]>()
  for (const m of matches) {
    if (m.mailbox === job.targetFolder) continue
    byMailbox.set(m.mailbox, [...(byMailbox.get(m.mailbox) ?? []), m.uid])
  }
  let moved = 0
  for (const [mailbox, uids] of byMailbox) {
    await imap.moveMessagesBatch(job.accountId, mailbox, uids, job.targetFolder)
    moved += uids.length
  }
  return moved
}
