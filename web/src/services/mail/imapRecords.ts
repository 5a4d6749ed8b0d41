// Native IMAP records into the page's message model.
import type { ImapAddress, MessageDetail, MessageSummary } from '@/bridge/imap'
import type { Attachment } from '@/engine/facade'
import { imapPath } from './folderPaths'
import type { MailContent, MailMessage } from './types'

/** "Name <address>" with the name cleaned of list punctuation, or the bare address. */
export function formatImapAddress(a: ImapAddress): string {
  let name = (a.name ?? '')
    .replace(/[,<>"\\;:]/g, ' ')
    .replace(/\s+/g, ' ')
    .trim()
  if (name.includes('@')) name = ''
  return name ? `${name} <${a.email}>` : a.email
}

function joined(list: ImapAddress[] | undefined, format = formatImapAddress): string {
  if (!list || list.length === 0) return ''
  if (list.length === 1) return format(list[0]!)
  return list.map(format).join(', ')
}

function emailsOf(list: ImapAddress[] | undefined): string[] {
  const out: string[] = []
  if (list) for (const a of list) out.push(a.email)
  return out
}

// One Date for writing every summary's date as ISO text: a big listing makes no Date per row.
const isoWriter = new Date(0)
function isoText(ms: number): string {
  isoWriter.setTime(ms)
  return isoWriter.toISOString()
}

function summaryOf(
  s: MessageSummary,
  folder: string,
  format: (a: ImapAddress) => string,
): MailMessage {
  const flags = s.flags ?? []
  const parsed = Date.parse(s.date)
  return {
    uid: s.uid,
    folder,
    from: joined(s.from, format),
    to: joined(s.to, format),
    cc: joined(s.cc, format) || undefined,
    toList: emailsOf(s.to),
    ccList: emailsOf(s.cc),
    subject: s.subject,
    date: Number.isNaN(parsed) ? s.date : isoText(parsed),
    size: s.size,
    flags,
    hasAttachment: s.has_attachments,
    read: flags.includes('Seen'),
    flagged: flags.includes('Flagged'),
    answered: flags.includes('Answered'),
    forwarded: flags.includes('$Forwarded') || flags.includes('Redirected'),
    preview: s.preview ?? '',
  }
}

export function imapSummary(s: MessageSummary, accountId: string): MailMessage {
  return summaryOf(s, imapPath(accountId, s.mailbox), formatImapAddress)
}

/**
 * The converter of one listing: a mailbox's senders and recipients repeat from message to message,
 * so each address (by address, then name) and each folder path is formatted once.
 */
export function imapSummaries(accountId: string): (s: MessageSummary) => MailMessage {
  const texts = new Map<string, Map<string, string>>()
  const format = (a: ImapAddress): string => {
    let byName = texts.get(a.email)
    if (byName === undefined) {
      byName = new Map()
      texts.set(a.email, byName)
    }
    const name = a.name ?? ''
    let text = byName.get(name)
    if (text === undefined) {
      text = formatImapAddress(a)
      byName.set(name, text)
    }
    return text
  }
  const folders = new Map<string, string>()
  return (s) => {
    let folder = folders.get(s.mailbox)
    if (folder === undefined) {
      folder = imapPath(accountId, s.mailbox)
      folders.set(s.mailbox, folder)
    }
    return summaryOf(s, folder, format)
  }
}

export function imapContent(d: MessageDetail): MailContent & Partial<MailMessage> {
  const out: MailContent & Partial<MailMessage> = {
    htmlBody: d.html_body,
    textBody: d.text_body,
    attachments: (d.attachments ?? []).map(
      (a): Attachment & { name: string; contentType: string } => ({
        partId: a.id,
        filename: a.filename,
        name: a.filename,
        type: a.content_type,
        contentType: a.content_type,
        size: a.size,
        ...(a.content_id ? { contentID: a.content_id } : {}),
        disposition: a.inline ? 'inline' : 'attachment',
      }),
    ),
  }
  for (const key of ['from', 'to', 'cc', 'bcc'] as const) {
    const text = joined(d[key])
    if (text) out[key] = text
  }
  if (d.headers?.length) out.headers = headerRecord(d.headers)
  return out
}

/** The message's headers by name; of a repeated header the first one counts, as readers take it. */
function headerRecord(list: [string, string][]): Record<string, string> {
  const headers: Record<string, string> = {}
  for (const [name, value] of list) if (!(name in headers)) headers[name] = value
  return headers
}
