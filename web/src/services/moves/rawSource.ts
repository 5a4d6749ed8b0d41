// A message to copy as raw base64: IMAP's raw part, or the server's raw download, rebuilt from
// the parsed message when the download is no message.
import { messageOf } from '@/bridge/failure'
import * as imap from '@/bridge/imap'
import { openFolder } from '@/services/mail/folderHandles'
import { parseImapPath } from '@/services/mail/folderPaths'
import { getEmail } from '@/services/mail/reading'
import { isUsableRawMessage } from './rawCheck'
import { rebuildMessageText, utf8Base64, type FetchedPart } from './rebuild'
import { downloadBase64, partUrl, rawMessageUrl } from './serverFiles'
import type { MailToMove } from './target'

/** The server message rebuilt from its parsed form. A part that cannot be read fails the whole
 * message, so that its source is kept. */
export async function rebuildServerMessage(folder: string, uid: string): Promise<string> {
  const message = await getEmail(folder, uid)
  const handle = await openFolder(folder)
  const parts: FetchedPart[] = []
  for (const a of message.attachments ?? []) {
    if (!a.partId) continue
    try {
      parts.push({
        filename: a.filename,
        type: a.type,
        base64: await downloadBase64(partUrl(handle, uid, a.partId)),
      })
    } catch (err) {
      throw new Error(`Attachment ${a.filename || a.partId} could not be read: ${messageOf(err)}`, {
        cause: err,
      })
    }
  }
  return utf8Base64(rebuildMessageText(message, parts))
}

export async function readRawBase64(mail: MailToMove): Promise<string> {
  const imapSource = parseImapPath(mail.folder)
  if (imapSource) {
    const raw = await imap.getAttachmentBase64(
      imapSource.accountId,
      imapSource.mailbox,
      mail.uid,
      'raw',
    )
    return raw.data_base64
  }
  let downloaded = ''
  try {
    downloaded = await downloadBase64(rawMessageUrl(mail.folder, mail.uid))
  } catch (err) {
    console.warn('[Move] raw download failed; rebuilding:', err)
  }
  if (downloaded && isUsableRawMessage(downloaded)) return downloaded
  return rebuildServerMessage(mail.folder, mail.uid)
}
