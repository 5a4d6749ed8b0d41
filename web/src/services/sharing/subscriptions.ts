// Subscriptions to other users' shared mailboxes: the user's list, finding a user's shared
// mailboxes of a class, subscribing and unsubscribing.
import { getOwnerFromPath } from '@/engine/rights'
import { escapeXml } from '@/protocol/xml'
import { elementsNamed, sharingRequest } from './request'

export interface Subscription {
  /** "~<owner>/<the owner's mailbox path>" */
  mailbox: string
  owner: string
  /** The owner's mailbox path. */
  folderName: string
}

export interface FoundMailbox {
  path: string
  name: string
  owner: string
  mailboxClass: string
  messages: number
  isSubscribed: boolean
}

const afterOwner = (path: string) => path.replace(/^~[^/]*\/?/, '')

/** The user's subscriptions to other users' mailboxes. */
export async function listSubscriptions(): Promise<Subscription[]> {
  const answer = await sharingRequest('mailboxSubList', { filter: '~*/%' })
  return elementsNamed(answer, 'mailboxSubscription')
    .map((e) => e.mailbox)
    .filter((path): path is string => typeof path === 'string' && path.startsWith('~'))
    .map((mailbox) => ({
      mailbox,
      owner: getOwnerFromPath(mailbox),
      folderName: afterOwner(mailbox),
    }))
}

async function changeSubscription(mailbox: string, mode: 'add' | 'remove'): Promise<void> {
  await sharingRequest('mailboxSubUpdate', {
    body: `<mailboxSubscription mailbox="${escapeXml(mailbox)}" mode="${mode}"/>`,
  })
}

export const subscribeMailbox = (mailbox: string) => changeSubscription(mailbox, 'add')
export const unsubscribeMailbox = (mailbox: string) => changeSubscription(mailbox, 'remove')

/** The mailboxes `user` shares with the signed-in user, of one class when one is given. */
export async function sharedMailboxesOf(
  user: string,
  mailboxClass?: string,
): Promise<FoundMailbox[]> {
  const [answer, subscribed] = await Promise.all([
    sharingRequest('mailboxList', { filter: `~${user}/*` }),
    listSubscriptions(),
  ])
  const mine = new Set(subscribed.map((s) => s.mailbox))
  return answer
    .filter((e) => typeof e.mailbox === 'string' && e.mailbox !== '')
    .map((e) => {
      const path = e.mailbox as string
      return {
        path,
        name: afterOwner(path),
        owner: user,
        mailboxClass: String(e.mailboxClass ?? e.Class ?? ''),
        messages: Number(e.Messages ?? e.messages ?? 0) || 0,
        isSubscribed: mine.has(path),
      }
    })
    .filter((m) => !mailboxClass || m.mailboxClass === mailboxClass)
}

/** The subscriptions a dialog of a class shows: calendars for appointments, contact folders for
 * contacts (by their names); every one for another class or none. */
export function subscriptionsOfClass(
  list: readonly Subscription[],
  mailboxClass?: string,
): Subscription[] {
  const named = (word: string, exact: string) => (s: Subscription) =>
    s.folderName.toLowerCase().includes(word) || s.folderName === exact
  if (mailboxClass === 'IPF.Appointment') return list.filter(named('calendar', 'Calendar'))
  if (mailboxClass === 'IPF.Contact') return list.filter(named('contact', 'Contacts'))
  return [...list]
}
