// Sending and saving simple messages; the MIME text travels as the escaped text of the request.
import { escapeXmlText } from '@/protocol/xml'
import { draftsPath } from './mailPrefs'
import { buildMimeText, type SimpleMessage } from './mimeText'
import { field, request } from './wire'

export async function sendEmail(message: SimpleMessage): Promise<void> {
  await request('messageSubmit', { body: escapeXmlText(buildMimeText(message)) })
}

/** Appends a MIME text to a mailbox; answers the new UID when the server reports one. */
export async function appendMessage(
  mailbox: string,
  mime: string,
  flags = '',
): Promise<string | undefined> {
  const answer = await request('messageAppend', {
    mailbox,
    flags: flags || undefined,
    body: escapeXmlText(mime),
  })
  const added = answer.find((e) => e._tagName === 'messageAdded')
  return field(added, 'UID') ?? field(added, 'uid')
}

export function saveDraft(message: SimpleMessage): Promise<string | undefined> {
  return appendMessage(draftsPath(), buildMimeText(message), 'Draft')
}
