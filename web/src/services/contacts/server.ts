// The contact requests of the groupware protocol: opening, listing and reading contact
// mailboxes, and writing, flagging and removing their items.
import { isKind } from '@/bridge/failure'
import { getVEXMOClient, type ElementObject, type RequestAttributes } from '@/protocol/client'
import { prefText } from '@/services/prefs/serverPrefs'

export const CONTACT_CLASS = 'IPF.Contact'

export const contactsBox = (): string => prefText('ContactsBox') || 'Contacts'

export async function request(op: string, atts: RequestAttributes = {}): Promise<ElementObject[]> {
  return (await getVEXMOClient().request(op, atts)).data
}

/** An attribute, else the text of the child of that name. */
export function fieldOf(e: ElementObject, name: string): string {
  const v = e[name]
  if (typeof v === 'string') return v
  return e._children?.find((c) => c._tagName === name)?._text ?? ''
}

const fieldsBody = (fields: string[]) =>
  getVEXMOClient().formRequestBody({
    xmlList: fields.map((f) => ({ node: 'field', body: { text: f } })),
  })

const uidBody = (uid: string) =>
  getVEXMOClient().formRequestBody({ xml: { node: 'UID', body: { text: uid } } })

export const newFolderHandle = (name: string): string => getVEXMOClient().createFolderHandle(name)

/** Opens a contact mailbox under `handle` with the summary fields named. */
export async function openContactFolder(
  handle: string,
  mailbox: string,
  fields: string[],
): Promise<void> {
  await request('folderOpen', {
    folder: handle,
    mailbox,
    mailboxClass: CONTACT_CLASS,
    sortField: 'Subject',
    requestBody: fieldsBody(fields),
  })
}

/** Opens a handle, accepting one that is open already. */
export async function ensureContactFolder(
  handle: string,
  mailbox: string,
  fields: string[],
): Promise<void> {
  try {
    await openContactFolder(handle, mailbox, fields)
  } catch (err) {
    if (!isKind(err, 'alreadyOpen', 'alreadyExists')) throw err
  }
}

export async function closeFolder(handle: string): Promise<void> {
  await request('folderClose', { folder: handle })
}

/** The list items of an open contact folder, from `from` to `till`. */
export async function browseFolder(handle: string, from: number, till: number) {
  const answer = await request('folderBrowse', {
    folder: handle,
    requestBody: getVEXMOClient().formRequestBody({
      xml: { node: 'index', atts: { from: String(from), till: String(till) } },
    }),
  })
  return answer.filter((e) => e._tagName === 'folderReport' && fieldOf(e, 'UID'))
}

export const readItem = (handle: string, uid: string): Promise<ElementObject[]> =>
  request('folderRead', { folder: handle, UID: uid, totalSizeLimit: '100000' })

/** Lists contact mailboxes matching `filter`; each answer element with a `mailbox`. */
export async function listContactMailboxes(filter: string, withClass = true) {
  const answer = await request('mailboxList', {
    filter,
    pureFolder: 'no',
    mailboxClass: withClass ? CONTACT_CLASS : undefined,
  })
  return answer.filter((e) => e._tagName === 'mailbox' && typeof e.mailbox === 'string')
}

/** The names of the user's contact mailboxes: the main one's tree and the other roots. */
export async function contactMailboxNames(): Promise<string[]> {
  const main = contactsBox()
  const names: string[] = []
  const add = async (filter: string) => {
    try {
      for (const e of await listContactMailboxes(filter)) {
        const name = String(e.mailbox)
        if (!names.includes(name)) names.push(name)
      }
    } catch (err) {
      console.warn('[Contacts] mailbox list failed for', filter, err)
    }
  }
  await add('%')
  // the sub-folders of every root, as the folder tree shows them: those of the main book and
  // those of the other top-level contact folders, whose contacts are the user's own as well
  const roots = [main, ...names.filter((n) => n !== main && n !== '$shared$' && !n.includes('/'))]
  for (const root of roots) {
    await add(`${root}/%`)
    await add(`${root}/%/%`)
  }
  return names.length ? names : [main]
}

/** Writes a card (`body` is its XML) and answers the new item's UID. */
export async function appendCard(
  handle: string,
  mailbox: string,
  body: string,
  replacesUID?: string,
): Promise<string> {
  const answer = await request('contactAppend', {
    folder: handle,
    targetMailbox: mailbox,
    report: 'uid',
    replacesUID: replacesUID || undefined,
    checkOld: replacesUID ? 'yes' : undefined,
    body,
  })
  const added = answer.find((e) => typeof e.UID === 'string' || typeof e.uid === 'string')
  return String(added?.UID ?? added?.uid ?? replacesUID ?? '')
}

export async function removeItem(handle: string, uid: string): Promise<void> {
  await request('messageRemove', { folder: handle, requestBody: uidBody(uid) })
}

export async function markItem(handle: string, uid: string, flagged: boolean): Promise<void> {
  await request('messageMark', {
    folder: handle,
    flags: flagged ? 'Flagged' : 'Unflagged',
    requestBody: uidBody(uid),
  })
}
