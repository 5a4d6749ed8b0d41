// Building the contacts index here: every contact of every contact mailbox read into a row.
import { messageOf } from '@/bridge/failure'
import { browseFolder, contactMailboxNames, ensureContactFolder, newFolderHandle } from '../server'
import { listedContact, readRow, type ListedContact } from './readRow'
import type { RowValues } from './table'

export type BuildProgress = (done: number, total: number, text: string) => void

export const INDEX_FIELDS = ['Subject', 'E-To']

/** The handle this module opens a contact mailbox under. */
export const indexHandle = (mailbox: string): string => newFolderHandle(`local-cidx:${mailbox}`)

export async function openIndexHandle(mailbox: string): Promise<string> {
  const handle = indexHandle(mailbox)
  await ensureContactFolder(handle, mailbox, INDEX_FIELDS)
  return handle
}

export async function buildRows(progress: BuildProgress) {
  const mailboxes = await contactMailboxNames()
  if (mailboxes.length === 0) throw new Error('No IPF.Contact mailboxes found')
  const listed: ListedContact[] = []
  for (const mailbox of mailboxes) {
    let handle: string
    try {
      handle = await openIndexHandle(mailbox)
    } catch (err) {
      console.error('[LocalContactsIndex] folderOpen failed for', mailbox, messageOf(err))
      continue
    }
    for (const e of await browseFolder(handle, 0, 999))
      listed.push(listedContact(mailbox, handle, e))
  }
  const n = listed.length
  if (n === 0) throw new Error('No contacts to index')
  progress(0, n, `Reading ${n} contacts…`)
  const rows: { mailbox: string; values: RowValues }[] = []
  let done = 0
  for (const item of listed) {
    try {
      rows.push({ mailbox: item.mailbox, values: await readRow(item) })
    } catch (err) {
      console.error('[LocalContactsIndex] folderRead failed for UID', item.uid, messageOf(err))
    }
    done++
    if (done % 5 === 0 || done === n) progress(done, n, `Indexed ${done} / ${n}`)
  }
  return { rows, mailboxCount: mailboxes.length }
}
