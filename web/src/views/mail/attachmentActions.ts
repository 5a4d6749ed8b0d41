// Opening a message's attachment with the desktop's application, or in a browser tab, and saving it
// into the user's storage. On the desktop a server attachment comes from the attachment cache when
// it holds it; otherwise the native side downloads and opens it, and its bytes are fetched once more
// for the cache.
import { getFileOpenProgram } from '@/bridge/fileOpenSettings'
import * as imap from '@/bridge/imap'
import { downloadAndOpen, downloadFileBase64, saveToTempAndOpen } from '@/bridge/files'
import { host } from '@/bridge/host'
import type { Attachment } from '@/engine/facade'
import { saveAttachmentToFiles, writeNewFile } from '@/services/files/writing'
import { cacheAttachment, getCachedAttachment } from '@/services/mail/cache/attachments'
import { parseImapPath } from '@/services/mail/folderPaths'
import { t } from '@/texts/i18n'
import { attachmentUrl } from './messageHtml'

async function blobBase64(blob: Blob): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer())
  let binary = ''
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000))
  }
  return btoa(binary)
}

export function base64Blob(text: string, type: string): Blob {
  const binary = atob(text)
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i)
  return new Blob([bytes], { type })
}

function keepInCache(folder: string, uid: string, a: Attachment, url: string, filename: string) {
  downloadFileBase64(url)
    .then((b64) =>
      cacheAttachment(folder, uid, a.partId, filename, a.type, base64Blob(b64, a.type)),
    )
    .catch((err: unknown) => console.warn('[MailView] caching the attachment failed:', err))
}

export async function openAttachment(folder: string, uid: string, a: Attachment): Promise<void> {
  const filename = a.filename || 'attachment'
  const program = getFileOpenProgram(filename)
  const imapPath = parseImapPath(folder)
  const file = { filename, mimeType: a.type, program }
  const openBytes = (base64Data: string) => saveToTempAndOpen(base64Data, file)
  if (imapPath && host().native) {
    const part = await imap.getAttachmentBase64(imapPath.accountId, imapPath.mailbox, uid, a.partId)
    await openBytes(part.data_base64)
    return
  }
  const url = attachmentUrl(folder, uid, a)
  if (!host().native) {
    window.open(url, '_blank', 'noopener,noreferrer')
    return
  }
  const cached = await getCachedAttachment(folder, uid, a.partId)
  if (cached) {
    await openBytes(await blobBase64(cached.data))
    return
  }
  if (typeof navigator !== 'undefined' && navigator.onLine === false)
    throw new Error(t('viewer.notAvailableOffline'))
  await downloadAndOpen(url, file)
  keepInCache(folder, uid, a, url, filename)
}

/** Stores an attachment as a new file of the user's storage at `path`. */
export async function saveAttachmentToStorage(
  folder: string,
  uid: string,
  a: Attachment,
  path: string,
): Promise<void> {
  const imapPath = parseImapPath(folder)
  if (imapPath) {
    const part = await imap.getAttachmentBase64(imapPath.accountId, imapPath.mailbox, uid, a.partId)
    await writeNewFile(path, part.data_base64)
    return
  }
  await saveAttachmentToFiles(attachmentUrl(folder, uid, a), path)
}
