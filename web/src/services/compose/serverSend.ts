// Sending and saving through the groupware server: the message as an EMail tree.
import { openFolder } from '@/services/mail/folderHandles'
import { draftsPath, sentPath } from '@/services/mail/mailPrefs'
import { listBody, request, field } from '@/services/mail/wire'
import { prefText } from '@/services/prefs/serverPrefs'
import { contactsBox } from '@/services/recipients/load'
import { fetchBase64, serverParts } from './attachments'
import { buildEmailTree, type InlineImagePart } from './emailTree'
import { emailHtml, extractDataImages, inlineServerImages } from './messageBody'
import type { Outgoing } from './outgoing'
import { plainAlternative } from './plainAlternative'
import { parseMailbox, type Mailbox } from './recipients'
import { base64Bytes, uploadBlob } from './upload'
import { xmlText } from './xmlTree'

export interface SendAs {
  email: string
  realName: string
  sentBox: string
}

const mailboxes = (chips: string[]): Mailbox[] =>
  chips.map(parseMailbox).filter((m): m is Mailbox => m !== null)

/**
 * The user's own address is the `AccountName` preference; when it is empty the message names no
 * own address and the server writes the account's own (a sign-in name need not be an address).
 */
export function ownMailbox(): Mailbox {
  return { name: prefText('RealName'), email: prefText('AccountName').trim() }
}

async function dataUrl(url: string): Promise<string> {
  const type = /\.(png|gif|webp|jpe?g)(?:$|\?)/i
    .exec(url)?.[1]
    ?.toLowerCase()
    .replace('jpg', 'jpeg')
  return `data:image/${type ?? 'png'};base64,${await fetchBase64(url)}`
}

async function uploadImages(html: string): Promise<{ html: string; images: InlineImagePart[] }> {
  const extracted = extractDataImages(html)
  const images: InlineImagePart[] = []
  for (const img of extracted.images) {
    try {
      const name = `inline-${img.contentID.split('@')[0]}.${img.subtype}`
      const blob = new Blob([base64Bytes(img.base64) as BlobPart], { type: `image/${img.subtype}` })
      images.push({
        uploadID: await uploadBlob(blob, name),
        contentID: img.contentID,
        subtype: img.subtype,
      })
    } catch (err) {
      console.warn('[compose] inline image upload failed:', err)
    }
  }
  return { html: extracted.html, images }
}

async function messageTree(o: Outgoing, sendAs: SendAs | undefined, forDraft: boolean) {
  const attachments = await serverParts(o.attachments, o.readStaged)
  const inlined = emailHtml(await inlineServerImages(o.html, dataUrl))
  const { html, images } = await uploadImages(inlined)
  const own = ownMailbox()
  return buildEmailTree({
    own,
    sendAs: sendAs ? { name: sendAs.realName, email: sendAs.email } : undefined,
    to: mailboxes(o.to),
    cc: mailboxes(o.cc),
    bcc: mailboxes(o.bcc),
    subject: o.subject,
    text: plainAlternative(inlined),
    html,
    highPriority: o.highPriority,
    readReceipt: o.readReceipt,
    inReplyTo: o.replyTo?.messageId,
    references: o.replyTo?.references,
    attachments,
    inlineImages: images,
    sign: !forDraft && o.sign,
    encrypt: !forDraft && o.encrypt,
    addressBooks: [contactsBox()],
  })
}

async function submit(body: string, targetMailbox: string, o: Outgoing): Promise<void> {
  await request('messageSubmit', {
    flags: 'Seen',
    targetMailbox,
    useDSN: o.deliveryReceipt ? 'yes' : undefined,
    body,
  })
}

/** Sends; then removes the replaced draft and marks the source (both only logged on failure). */
export async function sendViaServer(o: Outgoing, sendAs?: SendAs): Promise<void> {
  const body = xmlText(await messageTree(o, sendAs, false))
  const ownSent = sentPath()
  if (sendAs?.sentBox) {
    try {
      await submit(body, `~${sendAs.email}/${sendAs.sentBox}`, o)
    } catch (err) {
      console.warn('[compose] send-as sent folder refused, using the own one:', err)
      await submit(body, ownSent, o)
    }
  } else await submit(body, ownSent, o)
  if (o.draftUID && o.draftMailbox) {
    try {
      const folder = await openFolder(o.draftMailbox)
      await request('messageRemove', { folder, requestBody: listBody('UID', [o.draftUID]) })
    } catch (err) {
      console.warn('[compose] draft removal failed:', err)
    }
  }
  if (o.markSource) {
    try {
      const folder = await openFolder(o.markSource.mailbox)
      await request('messageMark', {
        folder,
        flags: o.markSource.flag,
        requestBody: listBody('UID', [o.markSource.uid]),
      })
    } catch (err) {
      console.warn('[compose] marking the source failed:', err)
    }
  }
}

/** Saves as a draft, replacing the previous one; answers the new UID. */
export async function saveDraftViaServer(o: Outgoing, sendAs?: SendAs): Promise<string> {
  const body = xmlText(await messageTree(o, sendAs, true))
  const folder = draftsPath()
  const answer = await request('messageAppend', {
    folder,
    flags: 'Draft,Seen',
    report: 'uid',
    replacesUID: o.draftUID && o.draftMailbox === folder ? o.draftUID : undefined,
    body,
  })
  const node = answer.find((e) => e._tagName === 'messageAdded' || e._tagName === 'messageAppend')
  const uid = field(node, 'UID') ?? field(node, 'uid')
  if (!uid) throw new Error('Failed to save draft')
  return uid
}

export function smimeUnlock(password: string): Promise<unknown> {
  return request('SMIMEUnlock', { password })
}
