// What a composer hands to sending and saving.
import type { ComposerAttachment, StagedReader } from './attachments'

export interface ReplySource {
  from: string
  subject: string
  date: string
  body: string
  messageId?: string
  references?: string
}

export interface MarkSource {
  uid: string
  mailbox: string
  flag: 'Answered' | 'Redirected'
}

export interface Outgoing {
  to: string[]
  cc: string[]
  bcc: string[]
  subject: string
  /** The body as the user wrote it, signature and quoted part included. */
  html: string
  attachments: ComposerAttachment[]
  replyTo?: ReplySource
  markSource?: MarkSource
  draftUID?: string
  draftMailbox?: string
  highPriority: boolean
  readReceipt: boolean
  deliveryReceipt: boolean
  sign: boolean
  encrypt: boolean
  readStaged: StagedReader
}
