// Opening a message's attachment with the desktop's application, or in a browser tab.
import { getFileOpenProgram } from '@/bridge/fileOpenSettings'
import * as imap from '@/bridge/imap'
import { invokeDesktop, isDesktopHost } from '@/bridge/native'
import type { Attachment } from '@/engine/facade'
import { parseImapPath } from '@/services/mail/folderPaths'
import { attachmentUrl } from './messageHtml'

export async function openAttachment(folder: string, uid: string, a: Attachment): Promise<void> {
  const filename = a.filename || 'attachment'
  const program = getFileOpenProgram(filename)
  const imapPath = parseImapPath(folder)
  if (imapPath && isDesktopHost()) {
    const part = await imap.getAttachmentBase64(imapPath.accountId, imapPath.mailbox, uid, a.partId)
    await invokeDesktop('save_to_temp_and_open', {
      filename,
      base64Data: part.data_base64,
      mimeType: a.type,
      program,
    })
    return
  }
  const url = attachmentUrl(folder, uid, a)
  if (isDesktopHost()) {
    await invokeDesktop('download_and_open', { url, filename, mimeType: a.type, program })
    return
  }
  window.open(url, '_blank', 'noopener,noreferrer')
}
