// Granting rights on one of the user's own mailboxes, with the mail that tells the grantee.
import { Failure } from '@/bridge/failure'
import { setRights, subMailboxes } from './accessList'
import { sendSharingMail } from './shareMail'

/** Whether a path is a mailbox of the user's own on the server (not another user's, not a
 * synthetic node, not a native account's). Rights are only ever set on these. */
export const isOwnMailbox = (path: string): boolean =>
  path !== '' && !path.startsWith('~') && !path.startsWith('$') && !path.startsWith('__')

function needOwn(mailbox: string): void {
  if (!isOwnMailbox(mailbox)) throw new Failure('refused', `Not your own mailbox: ${mailbox}`)
}

/** Sets `user`'s rights on an own mailbox; mails them when `notify` is on and the rights are not
 * empty (a mail failure is only logged). */
export async function shareWithNotification(
  mailbox: string,
  user: string,
  rights: string,
  notify: boolean,
): Promise<void> {
  needOwn(mailbox)
  await setRights(mailbox, user, rights)
  if (!notify || rights === '') return
  await sendSharingMail(user, { kind: 'mailbox', mailbox }).catch((err: unknown) =>
    console.warn('[share] sharing mail failed:', err),
  )
}

/** Sets the rights of `pattern` on an own mailbox without a mail ("anyone", a changed entry). */
export async function setOwnRights(mailbox: string, pattern: string, rights: string) {
  needOwn(mailbox)
  await setRights(mailbox, pattern, rights)
}

/** Gives the same rights on every direct sub-mailbox; failures are only logged. */
export async function shareSubMailboxes(mailbox: string, user: string, rights: string) {
  needOwn(mailbox)
  let children: string[]
  try {
    children = await subMailboxes(mailbox)
  } catch (err) {
    console.warn('[share] sub-mailboxes not listed:', err)
    return
  }
  for (const child of children.filter(isOwnMailbox)) {
    await setRights(child, user, rights).catch((err: unknown) =>
      console.warn(`[share] rights on ${child} not set:`, err),
    )
  }
}
