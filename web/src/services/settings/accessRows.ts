// The rows of the account access table and the `accountACLUpdate` elements a save sends.
import { escapeXml } from '@/protocol/xml'
import type { AclEntry } from './requests'

export interface AccessRow {
  user: string
  /** The user as loaded; empty for a row added in the page. */
  user_original: string
  x: boolean
  j: boolean
  c: boolean
  sendAs: boolean
  isNew: boolean
}

export const emptyRow = (): AccessRow => ({
  user: '',
  user_original: '',
  x: false,
  j: false,
  c: false,
  sendAs: false,
  isNew: true,
})

/** One row per access entry, then one per send-as user without an entry; one empty row for none. */
export function accessRows(acl: readonly AclEntry[], sendAs: readonly string[]): AccessRow[] {
  const rows: AccessRow[] = acl.map((entry) => ({
    user: entry.pattern,
    user_original: entry.pattern,
    x: entry.rights.includes('x'),
    j: entry.rights.includes('j'),
    c: entry.rights.includes('c'),
    sendAs: sendAs.includes(entry.pattern),
    isNew: false,
  }))
  for (const user of sendAs) {
    if (!rows.some((row) => row.user === user)) {
      rows.push({ ...emptyRow(), user, user_original: user, sendAs: true, isNew: false })
    }
  }
  return rows.length > 0 ? rows : [emptyRow()]
}

const rightsOf = (row: AccessRow): string =>
  (row.x ? 'x' : '') + (row.j ? 'j' : '') + (row.c ? 'c' : '')

/**
 * The elements that bring the loaded list to ROWS: a clearing element for every loaded entry whose
 * row is gone, renamed or left without rights, then one element per row with a user and rights.
 */
export function aclUpdateElements(
  loaded: readonly AclEntry[],
  rows: readonly AccessRow[],
): string[] {
  const out: string[] = []
  for (const entry of loaded) {
    const row = rows.find((r) => r.user_original === entry.pattern)
    if (!row || row.user.trim() !== entry.pattern || rightsOf(row) === '') {
      out.push(`<aclElem pattern="${escapeXml(entry.pattern)}" mode="clear"/>`)
    }
  }
  for (const row of rows) {
    const user = row.user.trim()
    const rights = rightsOf(row)
    if (user !== '' && rights !== '') {
      out.push(`<aclElem pattern="${escapeXml(user)}">${rights}</aclElem>`)
    }
  }
  return out
}

/** True when ROWS differ from what LOADED and SENDAS give. */
export function rowsChanged(
  loaded: readonly AclEntry[],
  sendAs: readonly string[],
  rows: readonly AccessRow[],
): boolean {
  const strip = (list: readonly AccessRow[]) =>
    JSON.stringify(
      list
        .filter((r) => r.user.trim() !== '' || r.x || r.j || r.c || r.sendAs)
        .map((r) => [r.user.trim(), r.x, r.j, r.c, r.sendAs]),
    )
  return strip(accessRows(loaded, sendAs)) !== strip(rows)
}
