// The access list of a mailbox: who may do what ("anyone" for the public, "anonymous" for guests).
import { escapeXml } from '@/protocol/xml'
import { elementsNamed, sharingRequest } from './request'

export interface AccessEntry {
  /** A user's address, or "anyone" / "anonymous". */
  pattern: string
  /** Rights letters; the empty text means no entry. */
  rights: string
}

export const PUBLIC_PATTERN = 'anyone'
export const GUEST_PATTERN = 'anonymous'

/** The entries of a mailbox's access list, directly in the answer or inside `mailboxACL`. */
export async function readAccessList(mailbox: string): Promise<AccessEntry[]> {
  const answer = await sharingRequest('mailboxACLList', { mailbox })
  return elementsNamed(answer, 'aclElem')
    .filter((e) => typeof e.pattern === 'string' && e.pattern !== '')
    .map((e) => ({ pattern: e.pattern as string, rights: e._text ?? '' }))
}

/** Sets the rights of `pattern` on a mailbox; empty rights remove its entry. */
export async function setRights(mailbox: string, pattern: string, rights: string): Promise<void> {
  await sharingRequest('mailboxACLUpdate', {
    mailbox,
    body: `<aclElem pattern="${escapeXml(pattern)}">${escapeXml(rights)}</aclElem>`,
  })
}

export const removeRights = (mailbox: string, pattern: string) => setRights(mailbox, pattern, '')

/** The direct sub-mailboxes of a mailbox. */
export async function subMailboxes(mailbox: string): Promise<string[]> {
  const answer = await sharingRequest('mailboxList', { filter: `${mailbox}/%` })
  return answer
    .map((e) => e.mailbox)
    .filter((path): path is string => typeof path === 'string' && path !== '')
}
