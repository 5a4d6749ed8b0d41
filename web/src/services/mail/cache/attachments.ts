// The attachment cache: bytes of opened attachments, up to 10 MiB each, per cache user.
import { getCacheUsername } from './mailCache'
import { deleteRange, getOne, getRange, inTransaction } from './cacheDb'
import { decodeRecord, encodeRecord } from './recordCodec'

export const ATTACHMENT_LIMIT = 10485760

interface AttachmentRecord {
  username: string
  folder: string
  uid: string
  partId: string
  encryptedMeta: string
  data: ArrayBuffer
  cachedAt: number
}

export async function cacheAttachment(
  folder: string,
  uid: string,
  partId: string,
  filename: string,
  type: string,
  blob: Blob,
): Promise<void> {
  const user = getCacheUsername()
  if (!user || blob.size > ATTACHMENT_LIMIT) return
  try {
    const data = await blob.arrayBuffer()
    await inTransaction(['attachments'], 'readwrite', (tx) => {
      tx.objectStore('attachments').put({
        username: user,
        folder,
        uid,
        partId,
        encryptedMeta: encodeRecord({ filename, type, size: blob.size }),
        data,
        cachedAt: Date.now(),
      } satisfies AttachmentRecord)
    })
  } catch (err) {
    console.error('[MailCache] cacheAttachment failed:', err)
  }
}

export async function getCachedAttachment(folder: string, uid: string, partId: string) {
  const user = getCacheUsername()
  if (!user) return null
  const record = await getOne<AttachmentRecord>('attachments', [user, folder, uid, partId]).catch(
    () => undefined,
  )
  if (!record) return null
  const meta = decodeRecord<{ filename: string; type: string }>(record.encryptedMeta)
  if (!meta) {
    console.error('[MailCache] attachment meta does not decode', folder, uid, partId)
    return null
  }
  return {
    folder,
    uid,
    partId,
    filename: meta.filename,
    type: meta.type,
    data: new Blob([record.data], { type: meta.type }),
    cachedAt: record.cachedAt,
    username: user,
  }
}

export async function hasAttachment(folder: string, uid: string, partId: string): Promise<boolean> {
  const user = getCacheUsername()
  if (!user) return false
  return (
    // a cache that cannot be read holds nothing
    (await getOne('attachments', [user, folder, uid, partId]).catch(() => undefined)) !== undefined
  )
}

export async function removeCachedAttachment(folder: string, uid: string, partId: string) {
  const user = getCacheUsername()
  if (!user) return
  await inTransaction(['attachments'], 'readwrite', (tx) =>
    tx.objectStore('attachments').delete([user, folder, uid, partId]),
  )
}

export async function removeEmailAttachments(folder: string, uid: string): Promise<void> {
  const user = getCacheUsername()
  if (!user) return
  await deleteRange(
    'attachments',
    null,
    IDBKeyRange.bound([user, folder, uid, ''], [user, folder, uid, '\uffff']),
  )
}

export async function getAttachmentCacheStats(): Promise<{ count: number; totalSize: number }> {
  const user = getCacheUsername()
  if (!user) return { count: 0, totalSize: 0 }
  const all = await getRange<AttachmentRecord>('attachments', 'by_username', IDBKeyRange.only(user))
  return { count: all.length, totalSize: all.reduce((n, r) => n + r.data.byteLength, 0) }
}

export async function clearAttachmentCache(): Promise<void> {
  const user = getCacheUsername()
  if (!user) return
  await deleteRange('attachments', 'by_username', IDBKeyRange.only(user))
}
