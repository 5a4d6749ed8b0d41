// The queue that feeds summaries into the engine's index: drained on the next turn, 200 items at a
// time grouped by folder, and held back 500 ms while enqueues come in bursts.
import type { MailMessage } from '../types'
import { getCacheUsername, indexEmails } from './mailCache'

const BATCH = 200
const queue: { folder: string; summary: MailMessage }[] = []
const enqueues: number[] = []
let scheduled = false
let queued = 0
let drained = 0
let lastLog = 0

export const getFtsQueueDepth = (): number => queue.length

function logCounts(): void {
  const now = Date.now()
  if (now - lastLog < 5000) return
  lastLog = now
  console.debug(`[MailCache] index queue queued=${queued} drained=${drained} depth=${queue.length}`)
}

function schedule(delay: number): void {
  if (scheduled) return
  scheduled = true
  setTimeout(drain, delay)
}

function drain(): void {
  scheduled = false
  if (!getCacheUsername()) {
    schedule(1000)
    return
  }
  const now = Date.now()
  const recent = enqueues.filter((t) => now - t < 1000)
  enqueues.splice(0, enqueues.length, ...recent)
  const last = recent[recent.length - 1] ?? 0
  if (now - last < 500 && recent.length >= 50) {
    setTimeout(drain, 500)
    scheduled = true
    return
  }
  const batch = queue.splice(0, BATCH)
  const byFolder = new Map<string, MailMessage[]>()
  for (const { folder, summary } of batch)
    byFolder.set(folder, [...(byFolder.get(folder) ?? []), summary])
  for (const [folder, summaries] of byFolder) {
    try {
      indexEmails(folder, summaries)
    } catch (err) {
      console.warn('[MailCache] indexing failed:', folder, err)
    }
  }
  drained += batch.length
  logCounts()
  if (queue.length > 0) schedule(0)
}

export function queueForFtsIndex(folder: string, summaries: MailMessage[]): void {
  for (const summary of summaries) queue.push({ folder, summary })
  queued += summaries.length
  enqueues.push(Date.now())
  schedule(0)
}
