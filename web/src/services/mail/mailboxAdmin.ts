// Folder administration: create, remove, rename, empty, and the standard mailboxes.
import { prefText } from '@/services/prefs/serverPrefs'
import { trashPath } from './mailPrefs'
import { field, request } from './wire'
import { messageOf } from '@/bridge/failure'

async function attempt(what: string, run: () => Promise<unknown>): Promise<boolean> {
  try {
    await run()
    return true
  } catch (err) {
    console.error(`[Mail] ${what} failed:`, messageOf(err, ''))
    return false
  }
}

export const mailboxCreate = (path: string, mailboxClass?: string) =>
  attempt('mailboxCreate', () => request('mailboxCreate', { mailbox: path, mailboxClass }))

export const mailboxRemove = (path: string, withChildren = false) =>
  attempt('mailboxRemove', () =>
    request('mailboxRemove', { mailbox: path, withChildren: withChildren ? 'yes' : undefined }),
  )

export const mailboxRename = (path: string, newPath: string) =>
  attempt('mailboxRename', () => request('mailboxRename', { mailbox: path, newMailbox: newPath }))

export const emptyMailbox = (path: string = trashPath()) =>
  attempt('emptyMailbox', () => request('emptyMailbox', { mailbox: path }))

/** Creates each missing standard mailbox of the top level. */
export async function ensureStandardMailboxes(): Promise<void> {
  const answer = await request('mailboxList', { filter: '%', pureFolder: 'yes' })
  const present = new Set(answer.map((e) => field(e, 'mailbox')).filter(Boolean))
  const wanted: [string, string, string | undefined][] = [
    ['DraftsBox', 'Drafts', undefined],
    ['SentBox', 'Sent Items', undefined],
    ['TrashBox', 'Trash', undefined],
    ['CalendarBox', 'Calendar', 'IPF.Appointment'],
    ['ContactsBox', 'Contacts', 'IPF.Contact'],
    ['NotesBox', 'Notes', 'IPF.StickyNote'],
    ['TasksBox', 'Tasks', 'IPF.Task'],
  ]
  for (const [key, fallback, cls] of wanted) {
    const path = prefText(key) || fallback
    if (!present.has(path)) await mailboxCreate(path, cls)
  }
}
