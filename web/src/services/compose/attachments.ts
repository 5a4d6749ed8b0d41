// Attachments of a composer and how each reaches the message: uploaded, referenced or read.
import { host } from '@/bridge/host'
import { messageOf } from '@/bridge/failure'
import * as imap from '@/bridge/imap'
import { bytesToBase64 } from '@/bridge/base64'
import { getVEXMOClient } from '@/protocol/client'
import { getFileDownloadUrl } from '@/services/files/addresses'
import { openFolder } from '@/services/mail/folderHandles'
import { parseImapPath } from '@/services/mail/folderPaths'
import type { AttachmentPart } from './emailTree'
import { base64Bytes, uploadBlob } from './upload'

export interface ComposerAttachment {
  name: string
  size: number
  type: string
  contentId?: string
  file?: File
  stagedKey?: string
  serverPath?: string
  isCompleteMessage?: boolean
  partId?: string
  mailbox?: string
  uid?: string
  data_base64?: string
}

export interface AttachmentData {
  filename: string
  content_type: string
  data_base64: string
}

export type StagedReader = (key: string) => Promise<string>

const blobBase64 = async (blob: Blob): Promise<string> =>
  bytesToBase64(new Uint8Array(await blob.arrayBuffer()))

/** The server's address of a message part, or of the whole message without a part id. */
export function serverPartUrl(
  mailbox: string,
  uid: string,
  partId?: string,
  name = 'file',
): string {
  const c = getVEXMOClient()
  const base = `${c.getBaseUrl()}/Session/${c.getSessionId()}/MIME/${encodeURIComponent(mailbox)}`
  return partId ? `${base}-MM-1/${uid}-${partId}-B/${encodeURIComponent(name)}` : `${base}/${uid}/`
}

export function fetchBase64(url: string): Promise<string> {
  return host().fetchBase64(url)
}

/** The bytes of an attachment as base64. */
export async function attachmentBase64(
  a: ComposerAttachment,
  readStaged: StagedReader,
): Promise<string> {
  if (a.data_base64) return a.data_base64
  if (a.stagedKey) return readStaged(a.stagedKey)
  if (a.file) return blobBase64(a.file)
  const imapPath = a.mailbox ? parseImapPath(a.mailbox) : null
  if (imapPath && a.uid) {
    if (a.isCompleteMessage || !a.partId) {
      const raw = await imap.getAttachmentBase64(imapPath.accountId, imapPath.mailbox, a.uid, 'raw')
      if (!raw.size) throw new Error('empty message')
      return raw.data_base64
    }
    const batch = await imap.getAttachmentsBatch(imapPath.accountId, imapPath.mailbox, a.uid, [
      a.partId,
    ])
    const part = batch.attachments.find((p) => p.part_id === a.partId)
    if (!part || !part.size) throw new Error('empty part')
    return part.data_base64
  }
  if (a.serverPath) {
    const c = getVEXMOClient()
    return fetchBase64(getFileDownloadUrl(a.serverPath, c.getSessionId(), c.getBaseUrl()))
  }
  if (a.mailbox && a.uid) return fetchBase64(serverPartUrl(a.mailbox, a.uid, a.partId, a.name))
  throw new Error('no source')
}

/** An attachment that could not be read or uploaded; it stops the message it belongs to. */
export class AttachmentFailure extends Error {
  constructor(
    readonly attachment: ComposerAttachment,
    cause: unknown,
  ) {
    super(`Failed to attach ${attachment.name}: ${messageOf(cause)}`)
    this.name = 'AttachmentFailure'
  }
}

/** The message parts of the server path; any attachment that fails stops the whole message. */
export async function serverParts(
  list: readonly ComposerAttachment[],
  readStaged: StagedReader,
): Promise<AttachmentPart[]> {
  const parts: AttachmentPart[] = []
  for (const a of list) {
    try {
      const mimeType =
        a.type || (a.isCompleteMessage ? 'message/rfc822' : 'application/octet-stream')
      if (a.serverPath && !a.stagedKey) {
        parts.push({ kind: 'file', path: a.serverPath, filename: a.name, mimeType })
      } else if (a.mailbox && a.uid && !parseImapPath(a.mailbox) && !a.stagedKey) {
        parts.push({
          kind: 'copy',
          folder: await openFolder(a.mailbox),
          uid: a.uid,
          partId: a.partId ?? '',
        })
      } else {
        const blob =
          a.file ??
          new Blob([base64Bytes(await attachmentBase64(a, readStaged)) as BlobPart], {
            type: mimeType,
          })
        const uploadID = await uploadBlob(blob, a.name)
        parts.push({ kind: 'upload', uploadID, filename: a.name, mimeType, contentID: a.contentId })
      }
    } catch (err) {
      throw new AttachmentFailure(a, err)
    }
  }
  return parts
}

/** The attachments of the IMAP path, read in the composer's order; a failure stops the message. */
export async function nativeAttachments(
  list: readonly ComposerAttachment[],
  readStaged: StagedReader,
): Promise<AttachmentData[]> {
  const out: AttachmentData[] = []
  for (const a of list) {
    try {
      out.push({
        filename: a.name,
        content_type:
          a.type || (a.isCompleteMessage ? 'message/rfc822' : 'application/octet-stream'),
        data_base64: await attachmentBase64(a, readStaged),
      })
    } catch (err) {
      throw new AttachmentFailure(a, err)
    }
  }
  return out
}
