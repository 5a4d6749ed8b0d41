// The records the engine reads and writes, under the JSON field names it uses.

/** An element in the protocol client's form: tag, attributes, text and children. */
export interface EngineElement {
  _tagName: string
  _text?: string
  _children?: EngineElement[]
  [attribute: string]: unknown
}

/** What a reader answers for input it cannot decode. */
export interface ReaderError {
  _error: string
  _preview: string
}

export interface Email {
  uid: string
  folder: string
  from: string
  to: string
  cc?: string
  bcc?: string
  toList: string[]
  ccList?: string[]
  bccList?: string[]
  subject: string
  date: string
  size: number
  flags: string[]
  hasAttachment: boolean
  read: boolean
  flagged: boolean
}

export interface Attachment {
  partId: string
  filename: string
  type: string
  size: number
  contentID?: string
  disposition: string
  innerEmail?: InnerEmail
}

export interface InnerEmail {
  subject: string
  from: string
  to: string
  date: string
  htmlBody: string
  textBody: string
  attachments: Attachment[]
}

export interface FullEmail extends Email {
  htmlBody: string
  textBody: string
  attachments: Attachment[]
  headers: Record<string, string>
  messageId: string
  references: string
  signed?: boolean
  encrypted?: boolean
  signerEmail?: string
  signerName?: string
  x509Base64?: string
  digestAlgorithm?: string
  syncRequest?: unknown
  iCalendarRequest?: unknown
}

export interface EmailIndex {
  id: string
  folder: string
  uid: string
  username: string
  from: string
  fromEmail: string
  to: string
  toEmails: string[]
  cc: string
  ccEmails: string[]
  replyTo: string
  subject: string
  subjectLower: string
  date: number
  dateStr: string
  size: number
  flags: string[]
  read: boolean
  flagged: boolean
  answered: boolean
  forwarded: boolean
  draft: boolean
  junk: boolean
  deleted: boolean
  labels: string[]
  priority: 'high' | 'normal' | 'low'
  color: string
  hasAttachment: boolean
  messageId: string
  references: string
  contentType: string
  isCalendarEvent: boolean
  isSigned: boolean
  bodyText: string
  bodyIndexed: boolean
  attachmentText: string
  attachmentExts: string[]
  cachedAt: number
}

export interface FolderMeta {
  uidValidity: number | string
  messageCount: number
  lastSync: number
  syncID: string
  clientID: string
}

export interface CacheState {
  version: number
  username: string
  folders: Record<string, { emails: Record<string, EmailIndex>; meta: FolderMeta | null }>
  settings: Record<string, unknown>
}

export interface CacheStats {
  folderCount: number
  emailCount: number
  indexedBodies: number
  folders: Record<string, number>
}

export interface SearchFilters {
  read?: boolean
  flagged?: boolean
  hasAttachment?: boolean
  labels?: string[]
  attachmentExtensions?: string[]
  dateFrom?: number
  dateTo?: number
}

export interface SearchOptions {
  query?: string
  folder?: string
  filters?: SearchFilters
  sortField?: 'date' | 'subject' | 'from' | 'size'
  sortOrder?: 'desc' | 'asc'
  limit?: number
  offset?: number
}

export interface SearchResults {
  results: EmailIndex[]
  total: number
}

export interface ConversationThread {
  id: string
  subject: string
  normalizedSubject: string
  emails: Email[]
  latestEmail: Email | null
  unreadCount: number
  totalCount: number
  participants: string[]
  folders: string[]
  hasAttachment: boolean
}

export interface AddressEntry {
  name: string
  email: string
}

export interface Recipient {
  email: string
  realName: string
}

export interface ComposeMessage {
  to?: string
  cc?: string
  bcc?: string
  subject: string
  htmlBody?: string
  textBody?: string
  [header: string]: unknown
}

export interface InlineImages {
  html: string
  images: { contentId: string; data: string; mimeType: string }[]
}

export interface TypedValue {
  type: string
  value: string
}

export interface SignatureDetails {
  name?: string
  email?: string
  phones: TypedValue[]
  website?: string
}

export interface EditableLabel {
  flag: string
  title: string
  color: string
  editable: boolean
}

/** A record of the engine's other readers (rules, events, tasks, contacts, recurrence rules and
 * the protocol answers), under the field names the engine writes. */
export type JsonRecord = Record<string, unknown>

export type Rule = JsonRecord
export type CalendarEvent = JsonRecord
export type TaskItem = JsonRecord
export type Contact = JsonRecord
export type RecurrenceData = JsonRecord

export interface VexmoDate {
  year: number
  month: number
  day: number
  hour: number
  min: number
  sec: number
  utc?: boolean
}
