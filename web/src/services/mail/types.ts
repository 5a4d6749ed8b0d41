// The page's mail records: folder nodes, message summaries and contents.
import type { Attachment, Email } from '@/engine/facade'

export type MailboxType =
  | 'inbox'
  | 'drafts'
  | 'sent'
  | 'trash'
  | 'junk'
  | 'archive'
  | 'outbox'
  | 'folder'
  | 'shared-root'
  | 'shared-owner'

export interface MailFolder {
  name: string
  path: string
  messages: number
  unseen: number
  mailboxClass: string
  type: MailboxType
  encrypted: boolean
  children: MailFolder[]
  owner?: string
  isOwnerNode?: boolean
  isSharedRoot?: boolean
}

export interface MailContent {
  htmlBody?: string
  textBody?: string
  attachments?: Attachment[]
  headers?: Record<string, string>
  messageId?: string
  references?: string
  syncRequest?: unknown
  iCalendarRequest?: unknown
  smime?: {
    signed: boolean
    encrypted: boolean
    signerEmail: string
    signerName: string
    x509Base64: string
    digestAlgorithm: string
  }
}

/** A message of a list: the engine's summary with the page's derived flags and, once opened,
 * its content. */
export interface MailMessage extends Email, MailContent {
  answered?: boolean
  forwarded?: boolean
  labels?: string[]
  preview?: string
}

export const CONTENT_FIELDS = [
  'htmlBody',
  'textBody',
  'headers',
  'messageId',
  'references',
  'smime',
  'iCalendarRequest',
  'syncRequest',
] as const

export const SYSTEM_FLAGS: ReadonlySet<string> = new Set([
  'Seen',
  'Flagged',
  'Answered',
  'Redirected',
  'Draft',
  'Deleted',
  'Junk',
  'Recent',
  'MDNSent',
  'RECALL',
  '$HasAttachment',
  'Attachment',
  '$Attachment',
])

/** The flags that are labels: neither system flags nor removals. */
export const labelsOf = (flags: string[]): string[] =>
  flags.filter((f) => !SYSTEM_FLAGS.has(f) && !f.startsWith('-'))

/** The derived booleans of a flag set. */
export function flagState(
  flags: string[],
): Pick<MailMessage, 'read' | 'flagged' | 'answered' | 'forwarded' | 'labels'> {
  return {
    read: flags.includes('Seen'),
    flagged: flags.includes('Flagged'),
    answered: flags.includes('Answered'),
    forwarded: flags.includes('Redirected'),
    labels: labelsOf(flags),
  }
}
