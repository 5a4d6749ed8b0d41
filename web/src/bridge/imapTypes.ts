// The native IMAP records as the commands answer them (snake_case fields).
export interface ImapAddress {
  name?: string | null
  email: string
}

export interface AccountConfig {
  id: string
  name: string
  account_type: string
  email: string
  imap_host: string | null
  smime_p12_path?: string | null
  caldav_url?: string | null
  carddav_url?: string | null
  [field: string]: unknown
}

export interface MailboxInfo {
  path: string
  name: string
  mailbox_type: string
  total: number
  unseen: number
  children: MailboxInfo[]
  attributes: string[]
}

export interface MessageSummary {
  uid: string
  mailbox: string
  subject: string
  from: ImapAddress[]
  to: ImapAddress[]
  cc: ImapAddress[]
  date: string
  flags: string[]
  size: number
  has_attachments: boolean
  preview?: string | null
}

export interface AttachmentInfo {
  id: string
  filename: string
  content_type: string
  size: number
  content_id?: string | null
  inline?: boolean
  inner_email?: unknown
}

export interface MessageDetail {
  uid: string
  mailbox: string
  subject: string
  from: ImapAddress[]
  to: ImapAddress[]
  cc: ImapAddress[]
  bcc: ImapAddress[]
  date: string
  flags: string[]
  text_body: string
  html_body: string
  attachments: AttachmentInfo[]
  headers?: [string, string][]
}

/** A person of a message to send: the native side needs both fields (name may be empty). */
export interface OutgoingAddress {
  name: string
  email: string
}

/** One attachment of a message to send. */
export interface OutgoingAttachment {
  filename: string
  content_type: string
  data_base64: string
}

/** The `msg` of `imap_send_message` and `imap_save_draft` (the native `SendRequest`). */
export interface OutgoingMessage {
  from: OutgoingAddress
  to: OutgoingAddress[]
  cc: OutgoingAddress[]
  bcc?: OutgoingAddress[]
  subject: string
  text_body: string
  html_body: string
  attachments?: OutgoingAttachment[]
  in_reply_to?: string
  references?: string
  save_to_sent?: boolean
  sign_message?: boolean
  encrypt_message?: boolean
}
