// The EMail element a message is submitted or appended as: headers, then the MIME structure.
import { mailBodyText } from './lineSplit'
import type { Mailbox } from './recipients'
import { x, type XNode } from './xmlTree'

export type AttachmentPart =
  | { kind: 'upload'; uploadID: string; filename: string; mimeType: string; contentID?: string }
  | { kind: 'copy'; folder: string; uid: string; partId: string }
  | { kind: 'file'; path: string; filename: string; mimeType: string }

export interface InlineImagePart {
  uploadID: string
  contentID: string
  subtype: string
}

export interface EmailTreeInput {
  own: Mailbox
  sendAs?: Mailbox
  to: Mailbox[]
  cc: Mailbox[]
  bcc: Mailbox[]
  subject: string
  text: string
  html: string
  highPriority?: boolean
  readReceipt?: boolean
  deliveryReceipt?: boolean
  inReplyTo?: string
  references?: string
  attachments?: AttachmentPart[]
  inlineImages?: InlineImagePart[]
  sign?: boolean
  encrypt?: boolean
  addressBooks?: string[]
}

const splitType = (mimeType: string): { type: string; subtype: string } => {
  const [type, subtype] = mimeType.split('/')
  return { type: type || 'application', subtype: subtype || 'octet-stream' }
}

const person = (tag: string, m: Mailbox): XNode =>
  x(tag, { realName: m.name || undefined }, m.email)

const textPart = (subtype: string, body: string): XNode =>
  x('MIME', { type: 'text', subtype, charset: 'utf-8' }, mailBodyText(body))

function bodyPart(i: EmailTreeInput): XNode {
  const images = i.inlineImages ?? []
  let html: XNode | null = i.html || !i.text ? textPart('html', i.html) : null
  if (html && images.length > 0) {
    html = x('MIME', { type: 'multipart', subtype: 'related' }, [
      html,
      ...images.map((img) =>
        x('MIME', {
          uploadID: img.uploadID,
          contentID: img.contentID,
          type: 'image',
          subtype: img.subtype,
          disposition: 'inline',
        }),
      ),
    ])
  }
  const text = i.text ? textPart('plain', i.text) : null
  if (text && html) return x('MIME', { type: 'multipart', subtype: 'alternative' }, [text, html])
  return (text ?? html)!
}

function attachmentPart(a: AttachmentPart): XNode {
  if (a.kind === 'copy') return x('copyMIME', { folder: a.folder, UID: a.uid, partID: a.partId })
  const { type, subtype } = splitType(a.mimeType)
  if (a.kind === 'file')
    return x('MIME', {
      fileName: a.path.replace(/^\/+/, ''),
      type,
      subtype,
      'disposition-filename': a.filename,
    })
  return x('MIME', {
    uploadID: a.uploadID,
    contentID: a.contentID,
    type,
    subtype,
    disposition: 'attachment',
    'disposition-filename': a.filename,
  })
}

export function buildEmailTree(i: EmailTreeInput): XNode {
  const headers: XNode[] = [x('X-Mailer', {}, 'Zelvo')]
  const own = i.own.email ? [i.own] : []
  if (i.sendAs) headers.push(person('From', i.sendAs), ...own.map((m) => person('Sender', m)))
  else headers.push(...own.map((m) => person('From', m)))
  for (const m of i.to) headers.push(person('To', m))
  for (const m of i.cc) headers.push(person('Cc', m))
  for (const m of i.bcc) headers.push(person('Bcc', m))
  headers.push(x('Subject', {}, i.subject), x('MIME-Version', {}, '1.0'))
  if (i.highPriority) headers.push(x('X-Priority', {}, '1'), x('Importance', {}, 'high'))
  if (i.readReceipt && i.own.email)
    headers.push(
      x('Disposition-Notification-To', {}, i.own.email),
      x('Return-Receipt-To', {}, i.own.email),
    )
  if (i.inReplyTo) {
    headers.push(x('In-Reply-To', {}, i.inReplyTo))
    const refs = i.references?.trim() ? `${i.references.trim()} ${i.inReplyTo}` : i.inReplyTo
    headers.push(x('References', {}, refs))
  }
  const body = bodyPart(i)
  const attachments = i.attachments ?? []
  const structure =
    attachments.length > 0
      ? x('MIME', { type: 'multipart', subtype: 'mixed' }, [
          body,
          ...attachments.map(attachmentPart),
        ])
      : body
  const atts: Record<string, string | undefined> = { charset: 'utf-8' }
  if (i.sign && !i.encrypt) atts.sign = 'yes'
  const email = x('EMail', atts, [...headers, structure])
  if (!i.encrypt) return email
  const inner = x('EMail', { ...atts, sign: i.sign ? 'yes' : undefined }, [...headers, structure])
  const outerAtts: Record<string, string | undefined> = { charset: 'utf-8', encrypt: 'yes' }
  ;(i.addressBooks ?? []).forEach((book, n) => {
    outerAtts[n === 0 ? 'addressBook' : `addressBook${n}`] = book
  })
  return x('EMail', outerAtts, [...headers, inner])
}
