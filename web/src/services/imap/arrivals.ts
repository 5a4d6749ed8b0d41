// The new-arrival check of one IMAP mailbox: list it, compare the UIDs with the baseline, raise
// the notices and run the live cleaning jobs.
import type { MessageSummary } from '@/bridge/imap'
import { baselineKey, type SeenBaseline } from './baseline'

/** Above this many new messages at once nothing is notified (a first sync, a moved batch). */
export const MAX_NOTIFIED_AT_ONCE = 25

export interface ArrivalDeps {
  baseline: SeenBaseline
  /** The baseline changed: schedule its write. */
  persist(): void
  list(accountId: string, mailbox: string): Promise<MessageSummary[]>
  /** Every listing of a mailbox passes here (the store shows it when it is the active one). */
  listed(accountId: string, mailbox: string, list: MessageSummary[]): void
  notify(accountId: string, mailbox: string, fresh: MessageSummary[]): Promise<void>
  /** The live cleaning jobs of the mailbox, run on every arrival (also a silent one). */
  runJobs?(accountId: string, mailbox: string, newUids: number[]): Promise<void>
  /** After the jobs. */
  afterJobs?(accountId: string, mailbox: string): void
}

/**
 * One check per mailbox at a time: an event that comes while its mailbox is being checked marks
 * it, and the check runs once more when the running one ends (however many events came).
 */
export function arrivalChecker(deps: ArrivalDeps) {
  const running = new Map<string, Promise<void>>()
  const again = new Set<string>()

  async function checkOnce(accountId: string, mailbox: string): Promise<void> {
    let list: MessageSummary[]
    try {
      list = await deps.list(accountId, mailbox)
    } catch (err) {
      console.warn('[IMAP IDLE] listing failed:', accountId, mailbox, err)
      return
    }
    deps.listed(accountId, mailbox, list)
    const key = baselineKey(accountId, mailbox)
    const uids = list.map((m) => String(m.uid))
    if (!deps.baseline.has(key)) {
      deps.baseline.replace(key, uids)
      deps.persist()
      console.log('[IMAP IDLE] first look, baseline stored:', accountId, mailbox, uids.length)
      return
    }
    const fresh = new Set(deps.baseline.unseen(key, uids))
    deps.baseline.replace(key, uids)
    deps.persist()
    if (fresh.size === 0) return
    const arrived = list.filter((m) => fresh.has(String(m.uid)))
    if (arrived.length > MAX_NOTIFIED_AT_ONCE) {
      console.log('[IMAP IDLE] silent re-baseline:', accountId, mailbox, arrived.length, 'new')
    } else {
      await deps.notify(accountId, mailbox, arrived).catch((err: unknown) => {
        console.warn('[IMAP IDLE] notifying failed:', err)
      })
    }
    if (!deps.runJobs) return
    const numeric = arrived.map((m) => Number(m.uid)).filter((n) => Number.isInteger(n))
    try {
      await deps.runJobs(accountId, mailbox, numeric)
      deps.afterJobs?.(accountId, mailbox)
    } catch (err) {
      console.warn('[Cleaning] runLiveOnMailbox failed:', err)
    }
  }

  /** Starts (or queues) the check of a mailbox; resolves when no check of it is left. */
  function check(accountId: string, mailbox: string): Promise<void> {
    const key = baselineKey(accountId, mailbox)
    const current = running.get(key)
    if (current) {
      again.add(key)
      return current
    }
    const run = (async () => {
      try {
        do {
          again.delete(key)
          await checkOnce(accountId, mailbox)
        } while (again.has(key))
      } finally {
        running.delete(key)
      }
    })()
    running.set(key, run)
    return run
  }

  return { check, busy: () => running.size > 0 }
}
