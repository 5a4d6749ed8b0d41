// Sending and saving through a standard IMAP account of the desktop.
import * as imap from '@/bridge/imap'
import { parseImapPath } from '@/services/mail/folderPaths'
import { nativeAttachments } from './attachments'
import { emailHtml } from './messageBody'
import type { Outgoing } from './outgoing'
import { plainAlternative } from './plainAlternative'
import { parseMailbox, type Mailbox } from './recipients'

const people = (chips: string[]): Mailbox[] =>
  chips.map(parseMailbox).filter((m): m is Mailbox => m !== null)

export async function imapMessage(
  o: Outgoing,
  from: Mailbox,
  forDraft: boolean,
): Promise<imap.OutgoingMessage> {
  const attachments = await nativeAttachments(o.attachments, o.readStaged)
  const html = forDraft ? o.html : emailHtml(o.html)
  return {
    from,
    in_reply_to: o.replyTo?.messageId || undefined,
    references: o.replyTo?.messageId
      ? `${o.replyTo.references ?? ''} ${o.replyTo.messageId}`.trim()
      : undefined,
    to: people(o.to),
    cc: people(o.cc),
    bcc: people(o.bcc),
    subject: o.subject,
    text_body: plainAlternative(html),
    html_body: html,
    ...(forDraft ? {} : { sign_message: o.sign, encrypt_message: o.encrypt }),
    ...(attachments.length > 0 ? { attachments } : {}),
  }
}

async function account(accountId: string): Promise<imap.AccountConfig> {
  const found = (await imap.listAccounts()).find((a) => a.id === accountId)
  if (!found) throw new Error('IMAP account not found')
  return found
}

/**
 * Sends; the source gets its flag added to its full set; a draft the composer came from is
 * removed, as the server path does.
 */
export async function sendViaImap(
  accountId: string,
  o: Outgoing,
  sourceFlags: string[] | undefined,
): Promise<void> {
  const acc = await account(accountId)
  await imap.sendMessage(
    accountId,
    await imapMessage(o, { name: acc.name, email: acc.email }, false),
  )
  const src = o.markSource ? parseImapPath(o.markSource.mailbox) : null
  if (src && o.markSource) {
    const flag = o.markSource.flag === 'Answered' ? 'Answered' : '$Forwarded'
    const flags = sourceFlags ?? []
    if (!flags.includes(flag)) {
      try {
        await imap.setFlags(src.accountId, src.mailbox, o.markSource.uid, [...flags, flag])
      } catch (err) {
        console.warn('[compose] IMAP flag failed:', err)
      }
    }
  }
  const draft = o.draftMailbox ? parseImapPath(o.draftMailbox) : null
  if (draft && o.draftUID) {
    try {
      await imap.deleteMessage(draft.accountId, draft.mailbox, o.draftUID)
    } catch (err) {
      console.warn('[compose] IMAP draft removal failed:', err)
    }
  }
}

export async function saveDraftViaImap(
  accountId: string,
  o: Outgoing,
): Promise<{ uid: string; mailbox: string }> {
  const acc = await account(accountId)
  const replace = o.draftMailbox && parseImapPath(o.draftMailbox) ? o.draftUID : undefined
  const saved = await imap.saveDraft(
    accountId,
    await imapMessage(o, { name: acc.name, email: acc.email }, true),
    replace,
  )
  if (!saved?.uid) throw new Error('IMAP saveDraft returned no UID')
  return { uid: String(saved.uid), mailbox: `__imap__/${accountId}/${saved.mailbox}` }
}
