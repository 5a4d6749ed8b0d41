// The user's event calendars: listing (own, then subscribed ones of other users) and administration.
import { messageOf } from '@/bridge/failure'
import { getVEXMOClient, type ElementObject, type RequestAttributes } from '@/protocol/client'
import { CALENDAR_CLASS, SHARED_ROOT, type CalendarEntry } from './types'

const send = async (operation: string, attributes: RequestAttributes = {}) =>
  (await getVEXMOClient().request(operation, attributes)).data

const text = (e: ElementObject, name: string) => (typeof e[name] === 'string' ? e[name] : '')

function entryOf(e: ElementObject, owner?: string): CalendarEntry {
  const path = text(e, 'mailbox')
  return {
    path,
    name: path.split('/').pop() ?? path,
    messages: Number(text(e, 'Messages')) || 0,
    unseen: Number(text(e, 'Unseen')) || 0,
    owner: owner ?? (text(e, 'ownerName') || undefined),
  }
}

/** The owner named in a "~owner/path" mailbox. */
export const ownerOf = (path: string): string => {
  const slash = path.indexOf('/')
  return slash > 1 ? path.slice(1, slash) : 'unknown'
}

async function subscribedCalendars(known: Set<string>): Promise<CalendarEntry[]> {
  let subscriptions: ElementObject[]
  try {
    subscriptions = await send('mailboxSubList')
  } catch (err) {
    console.error('[Calendar] Could not load subscriptions:', messageOf(err, ''))
    return []
  }
  const found: CalendarEntry[] = []
  for (const sub of subscriptions) {
    const mailbox = text(sub, 'mailbox')
    if (sub._tagName !== 'mailboxSubscription' || !mailbox.startsWith('~') || known.has(mailbox)) {
      continue
    }
    try {
      const answer = await send('mailboxList', { filter: mailbox, pureFolder: 'no' })
      for (const e of answer) {
        if (text(e, 'Class') === CALENDAR_CLASS && text(e, 'mailbox')) {
          found.push(entryOf(e, ownerOf(mailbox)))
        }
      }
    } catch (err) {
      console.error('[Calendar] Could not get info for subscription:', mailbox, messageOf(err, ''))
    }
  }
  return found
}

function sharedGroup(shared: CalendarEntry[]): CalendarEntry {
  const owners = new Map<string, CalendarEntry[]>()
  for (const entry of shared) {
    const owner = entry.owner ?? ownerOf(entry.path)
    owners.set(owner, [...(owners.get(owner) ?? []), entry])
  }
  const children = [...owners].map(([owner, calendars]) => ({
    path: `$shared:${owner}$`,
    name: owner.split('@')[0] ?? owner,
    messages: 0,
    unseen: calendars.reduce((sum, c) => sum + c.unseen, 0),
    owner,
    isOwnerNode: true,
    children: calendars,
  }))
  return {
    path: SHARED_ROOT,
    name: 'Shared Folders',
    messages: 0,
    unseen: children.reduce((sum, c) => sum + c.unseen, 0),
    isSharedRoot: true,
    children,
  }
}

/** The own calendars, then the "$shared$" group of the subscribed ones (when there are any). */
export async function findCalendarFolders(): Promise<CalendarEntry[]> {
  const answer = await send('mailboxList', {
    filter: '*',
    pureFolder: 'no',
    mailboxClass: CALENDAR_CLASS,
  })
  const listed = answer.filter((e) => text(e, 'mailbox')).map((e) => entryOf(e))
  const own = listed.filter((e) => !e.path.startsWith('~'))
  const shared = [
    ...listed.filter((e) => e.path.startsWith('~')),
    ...(await subscribedCalendars(new Set(listed.map((e) => e.path)))),
  ]
  return shared.length > 0 ? [...own, sharedGroup(shared)] : own
}

/** Every calendar path of the list, the group's members included. */
export const flatCalendars = (entries: readonly CalendarEntry[]): CalendarEntry[] =>
  entries.flatMap((e) => (e.children ? flatCalendars(e.children) : [e]))

export const createCalendarMailbox = (name: string) =>
  send('mailboxCreate', { mailbox: name, mailboxClass: CALENDAR_CLASS })

export const removeCalendarMailbox = (path: string, withChildren: boolean) =>
  send('mailboxRemove', { mailbox: path, children: withChildren ? 'yes' : undefined })

/** Renames with the server's `newMailbox`, sub-calendars moving along. */
export const renameCalendarMailbox = (path: string, newPath: string) =>
  send('mailboxRename', { mailbox: path, newMailbox: newPath, children: 'yes' })
