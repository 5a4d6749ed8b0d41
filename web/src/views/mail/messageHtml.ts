// The HTML shown for a message: cid images pointed at their parts, sanitized, images held back.
import type { Attachment } from '@/engine/facade'
import { parseImapPath } from '@/services/mail/folderPaths'
import { serverPartUrl } from '@/services/mail/sessionUrls'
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
  return serverPartUrl(folder, uid, a.partId, name)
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
    const ownParts = new Set<string>()
    const resolved = resolveCids(o.htmlBody, (id) => {
      const a = byCid.get(id)
      if (!a) return undefined
      const url = o.partUrl(a)
      ownParts.add(url)
      return url
    })
    const clean = sanitizeMailHtml(resolved)
    if (!o.hideImages) return { html: clean, blocked: 0 }
    // The message's own inline pictures are part of it, not remote content.
    const held = blockRemoteImages(clean, (src) => ownParts.has(src))
    // A message told mostly in pictures says next to nothing while they are held back; its
    // text alternative says it all, and the bar still offers the pictures.
    if (held.blocked > 0 && o.textBody && mostlyPictures(held.html, o.textBody))
      return { html: textHtml(o.textBody), blocked: held.blocked }
    return held
  }
  return { html: o.textBody ? textHtml(o.textBody) : '', blocked: 0 }
}

const textHtml = (text: string) => `<div style="white-space: normal">${linkifyText(text)}</div>`

const textLength = (text: string) => text.replace(/\s+/g, ' ').trim().length

/** True when the HTML's readable text is less than a quarter of the text alternative's. */
function mostlyPictures(html: string, textBody: string): boolean {
  const template = document.createElement('template')
  template.innerHTML = html
  for (const hidden of template.content.querySelectorAll('style, title')) hidden.remove()
  return textLength(template.content.textContent ?? '') * 4 < textLength(textBody)
}
