// Answering an invitation that arrived by mail: the event goes into a calendar with the user's
// answer (the organiser gets the reply), then the invitation message is removed.
import { isKind, logFailure } from '@/bridge/failure'
import { getVEXMOClient } from '@/protocol/client'
import { onCalendarSession } from './sessions'

export interface InvitationPart {
  partId: string
}

export interface MailInvitation {
  iCalendarXml: string
  /** The message's other parts that go with the event (its files). */
  attachmentParts: readonly InvitationPart[]
  /** The opened handle of the folder holding the message, and the message's UID. */
  inboxFolder: string
  inboxMessageUID: string
}

/** "DECLINED" declines; any other answer accepts with that participation. */
export async function acceptCalendarInvitation(
  mailbox: string,
  partstat: string,
  invitation: MailInvitation,
): Promise<void> {
  const client = getVEXMOClient()
  const esc = (v: string) => client.escapeXml(v)
  const { inboxFolder: folder, inboxMessageUID: uid } = invitation
  const copies = invitation.attachmentParts
    .map((p) => `<copyMIME folder="${esc(folder)}" UID="${esc(uid)}" partID="${esc(p.partId)}"/>`)
    .join('')
  try {
    await onCalendarSession(mailbox, (calendar) =>
      client.request(partstat === 'DECLINED' ? 'calendarDecline' : 'calendarAccept', {
        calendar,
        PARTSTAT: partstat,
        sendReply: 'yes',
        folder,
        body: invitation.iCalendarXml + copies,
      }),
    )
  } catch (err) {
    // the calendar holds a later version already: the answer stands, the message can go
    if (!isKind(err, 'newerItem')) throw err
  }
  await client
    .request('messageRemove', { folder, mode: 'Immediately', body: `<UID>${esc(uid)}</UID>` })
    .catch(logFailure('[Calendar:acceptInvitation] Failed to remove email:'))
}
