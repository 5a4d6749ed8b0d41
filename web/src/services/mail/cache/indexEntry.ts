// Page summaries to and from the engine cache's entries.
import type { EmailIndex } from '@/engine/facade'
import { flagState, labelsOf, type MailMessage } from '../types'

function emailOf(address: string): string {
  const m = /<([^>]*)>/.exec(address)
  return (m?.[1] ?? address).trim()
}

const emailsOf = (list: string[] | undefined, text: string | undefined): string[] =>
  (list && list.length ? list : text ? text.split(/,\s*/) : []).map(emailOf).filter(Boolean)

export function toIndexEntry(m: MailMessage, folder: string, user: string): EmailIndex {
  const ms = Date.parse(m.date)
  const date = Number.isNaN(ms) ? 0 : ms
  return {
    id: `${folder}:${m.uid}`,
    folder,
    uid: m.uid,
    username: user,
    from: m.from,
    fromEmail: emailOf(m.from),
    to: m.to,
    toEmails: emailsOf(m.toList, m.to),
    cc: m.cc ?? '',
    ccEmails: emailsOf(m.ccList, m.cc),
    replyTo: '',
    subject: m.subject,
    subjectLower: m.subject.toLowerCase(),
    date,
    dateStr: date ? new Date(date).toISOString() : m.date,
    size: m.size,
    flags: m.flags,
    read: m.flags.includes('Seen'),
    flagged: m.flags.includes('Flagged'),
    answered: m.flags.includes('Answered'),
    forwarded: m.flags.includes('Redirected'),
    draft: m.flags.includes('Draft'),
    junk: m.flags.includes('Junk'),
    deleted: m.flags.includes('Deleted'),
    labels: labelsOf(m.flags),
    priority: 'normal',
    color: '',
    hasAttachment: m.hasAttachment,
    messageId: m.messageId ?? '',
    references: m.references ?? '',
    contentType: '',
    isCalendarEvent: false,
    isSigned: false,
    bodyText: '',
    bodyIndexed: false,
    attachmentText: '',
    attachmentExts: [],
    cachedAt: Date.now(),
  }
}

export function fromIndexEntry(e: EmailIndex): MailMessage {
  const flags = e.flags.filter((f) => !f.startsWith('-'))
  const m: MailMessage = {
    uid: e.uid,
    folder: e.folder,
    from: e.from,
    to: e.to,
    toList: e.toEmails,
    subject: e.subject,
    date: e.dateStr || new Date(e.date).toISOString(),
    size: e.size,
    flags,
    hasAttachment: e.hasAttachment,
    ...flagState(flags),
  }
  if (e.cc) {
    m.cc = e.cc
    m.ccList = e.ccEmails
  }
  if (e.messageId) m.messageId = e.messageId
  return m
}
