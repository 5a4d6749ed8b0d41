// Server rows (folderReport and mailboxSyncReport elements) into the page's message summaries.
import { parseEmailSummary, type EngineElement } from '@/engine/facade'
import type { ElementObject } from '@/protocol/client'
import { flagState, type MailMessage } from './types'
import { field } from './wire'

/** The summary of one row; null when the engine cannot read it or the row is empty. */
export function toSummary(element: ElementObject, folder: string): MailMessage | null {
  const email = parseEmailSummary(element as EngineElement, folder)
  if (!email) return null
  if (!email.from && email.subject === '(No Subject)' && !email.size) return null
  const flags = email.flags.filter((f) => !f.startsWith('-'))
  const out: MailMessage = { ...email, flags, ...flagState(flags) }
  const messageId = field(element, 'Message-ID')
  if (messageId) out.messageId = messageId.replace(/^<|>$/g, '')
  if (/multipart\/mixed/i.test(field(element, 'Content-Type') ?? '')) out.hasAttachment = true
  return out
}

export function toSummaries(elements: ElementObject[], folder: string): MailMessage[] {
  const out: MailMessage[] = []
  for (const e of elements) {
    const s = toSummary(e, folder)
    if (s) out.push(s)
  }
  return out
}
