import { decodeImapUtf7 } from './imapUtf7'

export type MailSource =
  | { kind: 'zqk' }
  | { kind: 'imap'; accountId: string }
  | { kind: 'chat'; peer: string }

/** A new message (or chat message) as its producer reports it. */
export interface MailEvent {
  source: MailSource
  /** Folder path, or the chat partner's name. */
  mailbox: string
  mailboxName?: string
  mailboxAttributes?: string[]
  sourceLabel?: string
  uid?: string
  subject?: string
  fromName?: string
  fromEmail?: string
  isFlagged?: boolean
}

/** One bucket per source and folder; chat partners have one each. */
export function bucketKey(e: MailEvent): string {
  switch (e.source.kind) {
    case 'zqk':
      return `zqk::${e.mailbox}`
    case 'imap':
      return `imap::${e.source.accountId}::${e.mailbox}`
    case 'chat':
      return `chat::${e.source.peer}`
  }
}

export function sourceLabel(e: MailEvent): string {
  if (e.sourceLabel) return e.sourceLabel
  switch (e.source.kind) {
    case 'zqk':
      return 'ZQK'
    case 'imap':
      return e.source.accountId
    case 'chat':
      return 'Chat'
  }
}

/** `mailboxName`, else the last non-empty path segment (decoded for IMAP mailboxes). */
export function folderName(e: MailEvent): string {
  if (e.mailboxName) return e.mailboxName
  const segments = e.mailbox.split(/[/.]/).filter((s) => s !== '')
  const last = segments[segments.length - 1] ?? e.mailbox
  return e.source.kind === 'imap' ? decodeImapUtf7(last) : last
}

/** Where a click on the notice leads in the main window: the folder, and the message if known. */
export function noticeRoute(e: MailEvent): string {
  const enc = encodeURIComponent
  if (e.source.kind === 'chat') return `/chat?peer=${enc(e.source.peer)}`
  const folder =
    e.source.kind === 'imap' ? `__imap__/${e.source.accountId}/${e.mailbox}` : e.mailbox
  const uid = e.uid ? `&uid=${enc(e.uid)}` : ''
  return `/?folder=${enc(folder)}${uid}`
}

export function noticeKind(e: MailEvent): 'chat' | 'mail' {
  return e.source.kind === 'chat' ? 'chat' : 'mail'
}

export function noticeMeta(e: MailEvent): string {
  return `${sourceLabel(e)} · ${folderName(e)}`
}
