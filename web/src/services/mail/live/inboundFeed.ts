// The entries of the inbound feed: server messages that arrived in an active folder.
import type { MailMessage } from '../types'

export interface InboundEntry {
  uid: string
  folder: string
  from: string
  fromName: string
  fromEmail: string
  subject: string
  /** Arrival time in ms. */
  ts: number
}

export const FEED_LIMIT = 200

function splitFrom(from: string): { name: string; email: string } {
  const m = /^\s*"?([^"<]*?)"?\s*<([^>]+)>\s*$/.exec(from)
  return m
    ? { name: (m[1] ?? '').trim(), email: (m[2] ?? '').trim() }
    : { name: '', email: from.trim() }
}

/** The feed with the message appended, keeping the last `FEED_LIMIT`. */
export function withArrival(
  feed: InboundEntry[],
  message: MailMessage,
  ts: number,
): InboundEntry[] {
  const { name, email } = splitFrom(message.from)
  const entry: InboundEntry = {
    uid: message.uid,
    folder: message.folder,
    from: message.from,
    fromName: name,
    fromEmail: email,
    subject: message.subject,
    ts,
  }
  return [...feed, entry].slice(-FEED_LIMIT)
}
