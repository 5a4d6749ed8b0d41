// The directory as an address book: its search filter and its entries as contacts.
import { getVEXMOClient, type ElementObject } from '@/protocol/client'
import type { Contact } from './types'

const escapeFilterValue = (v: string) => v.replace(/[()\\*]/g, (ch) => `\\${ch}`)

/** The filter of a directory folder's search: none below 2 characters, else entries whose cn,
 * mail or uid contains the text. */
export function directoryFolderFilter(search: string): string | undefined {
  const v = search.trim()
  if (v.length < 2) return undefined
  const e = escapeFilterValue(v)
  return `(|(cn=*${e}*)(mail=*${e}*)(uid=*${e}*))`
}

/** A filter of `listDirectory`: one beginning with "(" as it is, else cn or mail containing it. */
export function directoryTextFilter(filter: string): string {
  if (filter.startsWith('(')) return filter
  const e = escapeFilterValue(filter)
  return `(|(cn=*${e}*)(mail=*${e}*))`
}

export interface DirectoryQuery {
  baseDN?: string
  scope?: string
  limit?: number
  cookie?: string
  filter?: string
  fields?: string[]
}

export interface DirectoryEntry {
  dn: string
  fields: Record<string, string>
}

const DEFAULT_FIELDS = ['cn', 'sn', 'mail', 'o', 'ou', 'telephoneNumber', 'mobile', 'title']

export async function listDirectory(q: DirectoryQuery): Promise<DirectoryEntry[]> {
  const client = getVEXMOClient()
  const answer = await client.request('listDirectory', {
    baseDN: q.baseDN || '$domain$',
    scope: q.scope || 'sub',
    limit: String(q.limit ?? 50),
    cookie: q.cookie ?? '',
    filter: q.filter ? directoryTextFilter(q.filter) : undefined,
    requestBody: client.formRequestBody({
      xmlList: (q.fields ?? DEFAULT_FIELDS).map((f) => ({ node: 'field', body: { text: f } })),
    }),
  })
  return answer.data
    .filter((e) => e._tagName === 'directoryData')
    .map((e: ElementObject) => {
      const fields: Record<string, string> = {}
      for (const f of e._children ?? []) {
        if (f._tagName === 'field' && typeof f.name === 'string')
          fields[f.name] = (f._text ?? '').trim()
      }
      const dn = String(e.name ?? e.dn ?? '')
      return { dn, fields: { ...fields, dn } }
    })
}

/** A directory entry as a contact of the list. */
export function directoryContact(entry: DirectoryEntry): Contact {
  const f = entry.fields
  const email = f.mail || f.uid || ''
  const contact: Contact = {
    uid: entry.dn || email,
    name: f.cn || f.displayName || email,
    isDomainUser: true,
  }
  if (email) Object.assign(contact, { email, emails: [email] })
  const phone = f.telephoneNumber || f.mobile
  if (phone) Object.assign(contact, { phone, phones: [phone] })
  if (f.title) contact.title = f.title
  const org = f.o || f.ou
  if (org) contact.organization = org
  return contact
}

/** The contacts of a directory folder; the search applies from 2 characters on. */
export async function directoryContacts(baseDN: string, search: string): Promise<Contact[]> {
  const filter = directoryFolderFilter(search)
  const entries = await listDirectory({ baseDN: baseDN || '$domain$', limit: 100, filter })
  return entries.map(directoryContact)
}
