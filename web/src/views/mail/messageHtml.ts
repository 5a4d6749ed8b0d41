// The HTML shown for a message: cid images pointed at their parts, sanitized, images held back.
import type { Attachment } from '@/engine/facade'
import { getVEXMOClient } from '@/protocol/client'
import { parseImapPath } from '@/services/mail/folderPaths'
import { blockRemoteImages } from '@/services/sanitize/imageBlocking'
import { linkifyText } from '@/services/sanitize/plainText'
import { sanitizeMailHtml } from '@/services/sanitize/sanitizeMail'

/** The address of a part: the attachment scheme for IMAP, the server's part URL otherwise. */
export function attachmentUrl(
  folder: string,
  uid: string,
  a: Pick<Attachment, 'partId' | 'filename'>,
) {
  const imapPath = parseImapPath(folder)
  const name = encodeURIComponent(a.filename || 'attachment')
  if (imapPath) {
    const mailbox = imapPath.mailbox.split('/').map(encodeURIComponent).join('/')
    return `attachment://localhost/imap/${encodeURIComponent(imapPath.accountId)}/${mailbox}/${uid}/${a.partId}/${name}`
  }
  const c = getVEXMOClient()
  return `${c.getBaseUrl()}/Session/${c.getSessionId()}/MIME/${encodeURIComponent(folder)}-MM-1/${uid}-${a.partId}-B/${name}`
}

export function resolveCids(html: string, resolve: (cid: string) => string | undefined): string {
  return html.replace(/cid:(?:&lt;|<)?([^"'\s>&)]+)(?:&gt;|>)?/gi, (whole, id: string) => {
    return resolve(id.toLowerCase()) ?? whole
  })
}

export interface ShownBody {
  html: string
  blocked: number
}

export function messageBodyHtml(o: {
  htmlBody?: string
  textBody?: string
  asText: boolean
  attachments: Attachment[]
  partUrl: (a: Attachment) => string
  hideImages: boolean
}): ShownBody {
  if (o.htmlBody && !o.asText) {
    const byCid = new Map<string, Attachment>()
    for (const a of o.attachments) {
      if (a.contentID) byCid.set(a.contentID.replace(/^<|>$/g, '').toLowerCase(), a)
    }
    const resolved = resolveCids(o.htmlBody, (id) => {
      const a = byCid.get(id)
      return a ? o.partUrl(a) : undefined
    })
    const clean = sanitizeMailHtml(resolved)
    return o.hideImages ? blockRemoteImages(clean) : { html: clean, blocked: 0 }
  }
  const text = o.textBody ?? ''
  return {
    html: text ? `<div style="white-space: normal">${linkifyText(text)}</div>` : '',
    blocked: 0,
  }
}
