// Reading the four recipient sources from the server.
import { isKind } from '@/bridge/failure'
import { getVEXMOClient, type ElementObject } from '@/protocol/client'
import { prefText } from '@/services/prefs/serverPrefs'
import { entry, type RecipientEntry } from './types'

const request = async (op: string, atts: Record<string, unknown> = {}) =>
  (await getVEXMOClient().request(op, atts as never)).data

const attr = (e: ElementObject | undefined, name: string): string => {
  if (!e) return ''
  const v = e[name]
  if (typeof v === 'string') return v
  return e._children?.find((c) => c._tagName === name)?._text ?? ''
}

export const contactsBox = (): string => prefText('ContactsBox') || 'Contacts'

function fieldsBody(fields: string[]): Element {
  return getVEXMOClient().formRequestBody({
    xmlList: fields.map((f) => ({ node: 'field', body: { text: f } })),
  })
}

async function openBook(handle: string): Promise<void> {
  try {
    await request('folderOpen', {
      folder: handle,
      mailbox: contactsBox(),
      mailboxClass: 'IPF.Contact',
      sortField: 'Subject',
      requestBody: fieldsBody(['Subject', 'E-To', 'FLAGS']),
    })
  } catch (err) {
    if (!isKind(err, 'alreadyOpen', 'alreadyExists')) throw err
  }
}

async function closeBook(handle: string): Promise<void> {
  try {
    await request('folderClose', { folder: handle })
  } catch {
    // a handle that did not close ends with the session
  }
}

export async function loadContactsAndGroups(): Promise<{
  contacts: RecipientEntry[]
  groups: RecipientEntry[]
}> {
  // a handle of its own: the contacts view may hold the book open under the plain one, and the
  // folderClose below must not close that view's handle
  const handle = getVEXMOClient().createFolderHandle(`${contactsBox()}_recipients`)
  const contacts: RecipientEntry[] = []
  const groups: RecipientEntry[] = []
  try {
    await openBook(handle)
    const answer = await request('folderBrowse', {
      folder: handle,
      requestBody: getVEXMOClient().formRequestBody({
        xml: { node: 'index', atts: { from: '0', till: '499' } },
      }),
    })
    for (const report of answer.filter((e) => e._tagName === 'folderReport')) {
      const uid = attr(report, 'UID')
      if (!uid) continue
      const subject = attr(report, 'Subject')
      const to = attr(report, 'E-To')
      if (to === 'GROUP')
        groups.push(entry('group', subject || 'Group', '', { uid, isGroup: true }))
      else if (to) contacts.push(entry('contact', subject || to, to, { uid }))
    }
  } catch (err) {
    console.error('[loadContactsAndGroups] Error:', err)
  } finally {
    await closeBook(handle)
  }
  return { contacts, groups }
}

export async function loadRecent(): Promise<RecipientEntry[]> {
  const answer = await request('datasetList', { dataset: 'RecentAddresses' })
  const out: RecipientEntry[] = []
  const walk = (e: ElementObject) => {
    if (e._tagName === 'subKey' && attr(e, 'key') === 'addressbook.Email') {
      const text = (e._text ?? '').trim()
      if (text.includes('@')) out.push(entry('recent', '', text))
    }
    e._children?.forEach(walk)
  }
  answer.filter((e) => e._tagName === 'datasetData').forEach(walk)
  return out
}

/** A filter text as the directory takes it: entries whose cn or mail contains the text. */
export function directoryFilter(text: string): string {
  if (!text || text.startsWith('(')) return text
  const v = text.replace(/[()\\*]/g, (c) => `\\${c}`)
  return `(|(cn=*${v}*)(mail=*${v}*))`
}

/** The fields of one directory entry: each `field` child by its name. */
function directoryFields(e: ElementObject): Record<string, string> {
  const out: Record<string, string> = {}
  for (const f of e._children ?? []) {
    const name = typeof f.name === 'string' ? f.name : ''
    if (f._tagName === 'field' && name) out[name] = (f._text ?? '').trim()
  }
  return out
}

export async function listDirectory(filter: string, limit: number): Promise<RecipientEntry[]> {
  const answer = await request('listDirectory', {
    baseDN: '$domain$',
    scope: 'sub',
    limit: String(limit),
    filter: directoryFilter(filter) || undefined,
    requestBody: fieldsBody(['cn', 'mail', 'displayName']),
  })
  const out: RecipientEntry[] = []
  for (const e of answer.filter((x) => x._tagName === 'directoryData')) {
    const f = directoryFields(e)
    const mail = f.mail ?? ''
    if (mail.includes('@')) out.push(entry('domain', f.displayName || f.cn || mail, mail))
  }
  return out
}

export const loadDomain = (): Promise<RecipientEntry[]> =>
  prefText('EnableDomainBooks').toUpperCase() === 'YES'
    ? listDirectory('', 200)
    : Promise.resolve([])

/** The members of a group contact: "CN <address>" or the address, each once. */
export function readGroupMembers(elements: ElementObject[]): string[] {
  const out: string[] = []
  const walk = (e: ElementObject) => {
    if (e._tagName === 'MEMBER') {
      const text = (e._children?.find((c) => c._tagName === 'VALUE')?._text ?? e._text ?? '').trim()
      const address = text.replace(/^mailto:/i, '')
      if (address.includes('@')) {
        const cn = typeof e.CN === 'string' ? e.CN : ''
        const member = cn ? `${cn} <${address}>` : address
        if (!out.includes(member)) out.push(member)
      }
      return
    }
    e._children?.forEach(walk)
  }
  elements.forEach(walk)
  return out
}

export async function readGroup(handle: string, uid: string): Promise<string[]> {
  const answer = await request('folderRead', { folder: handle, UID: uid, totalSizeLimit: '100000' })
  return readGroupMembers(answer)
}

export { openBook, closeBook }
