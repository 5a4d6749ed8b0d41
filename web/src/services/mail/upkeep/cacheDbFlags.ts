// Flag updates of cached messages in the IndexedDB index store, and their copy into shown rows.
import { getCacheUsername } from '../cache/mailCache'
import { getOne, inTransaction } from '../cache/cacheDb'
import { flagState, labelsOf, type MailMessage } from '../types'

interface IndexRecord {
  id: string
  username: string
  flags: string[]
  read: boolean
  flagged: boolean
  answered: boolean
  forwarded: boolean
  draft: boolean
  junk: boolean
  deleted: boolean
  labels: string[]
}

const encodeLabel = (label: string): string => encodeURIComponent(label)
function decodeLabel(value: string): string | null {
  try {
    return decodeURIComponent(value)
  } catch {
    return null
  }
}

/** The record's fields for a flag set (removals dropped from the labels). */
export function flagFields(flags: string[]): Omit<IndexRecord, 'id' | 'username'> {
  return {
    flags: [...flags],
    read: flags.includes('Seen'),
    flagged: flags.includes('Flagged'),
    answered: flags.includes('Answered'),
    forwarded: flags.includes('Redirected'),
    draft: flags.includes('Draft'),
    junk: flags.includes('Junk'),
    deleted: flags.includes('Deleted'),
    labels: labelsOf(flags).map(encodeLabel),
  }
}

export async function dbUpdateFlags(
  folder: string,
  uid: string,
  flags: string[],
): Promise<boolean> {
  const user = getCacheUsername()
  if (!user) return false
  try {
    const record = await getOne<IndexRecord>('emailIndex', `${folder}:${uid}`)
    if (!record || record.username !== user) {
      console.log('[CacheDB] dbUpdateFlags: email not found')
      return false
    }
    await inTransaction(['emailIndex'], 'readwrite', (tx) => {
      tx.objectStore('emailIndex').put({ ...record, ...flagFields(flags) })
    })
    return true
  } catch (err) {
    console.error('[CacheDB] dbUpdateFlags failed:', err)
    return false
  }
}

export async function dbGetEmail(
  folder: string,
  uid: string,
): Promise<{ flags: string[]; read: boolean; flagged: boolean; labels: string[] } | null> {
  const user = getCacheUsername()
  if (!user) return null
  try {
    const record = await getOne<IndexRecord>('emailIndex', `${folder}:${uid}`)
    if (!record || record.username !== user) return null
    return {
      flags: record.flags,
      read: record.read,
      flagged: record.flagged,
      labels: record.labels.map(decodeLabel).filter((l): l is string => l !== null),
    }
  } catch {
    return null
  }
}

/** Copies the stored flags into the listed message and the matching search result. */
export async function dbRefreshEmailInUI(
  folder: string,
  uid: string,
  list: MailMessage[],
  searchResults: MailMessage[] = [],
): Promise<void> {
  const stored = await dbGetEmail(folder, uid)
  if (!stored) return
  for (const m of [
    ...list.filter((e) => e.uid === uid),
    ...searchResults.filter((e) => e.uid === uid && e.folder === folder),
  ]) {
    m.flags = [...stored.flags]
    Object.assign(m, {
      read: flagState(stored.flags).read,
      flagged: flagState(stored.flags).flagged,
    })
  }
}
