// Files an event already holds, uploaded once more so that a republished event keeps them.
import { messageOf } from '@/bridge/failure'
import { getVEXMOClient } from '@/protocol/client'
import { fileForm, uploadFileName } from '@/services/compose/upload'
import type { AttachmentRef } from './types'

const randomTail = () =>
  Array.from(crypto.getRandomValues(new Uint8Array(6)), (b) => (b % 36).toString(36)).join('')

/** The address of one part of a calendar item in the current session. */
export function eventPartUrl(session: string, itemUID: string, partId: string, name: string) {
  const c = getVEXMOClient()
  return (
    `${c.getBaseUrl()}/Session/${c.getSessionId()}/MIME/${encodeURIComponent(session)}/` +
    `${itemUID}-${partId}-B/${encodeURIComponent(name)}`
  )
}

async function reupload(session: string, ref: AttachmentRef): Promise<string> {
  const name = ref.name || 'attachment'
  const download = await fetch(eventPartUrl(session, ref.uid, ref.partId, name), {
    credentials: 'include',
  })
  if (!download.ok) throw new Error(`Download failed: ${download.status}`)
  const blob = await download.blob()
  const id = `cal-reup-${Date.now()}-${randomTail()}`
  const c = getVEXMOClient()
  const form = fileForm(
    'fileData',
    uploadFileName(name),
    blob.type,
    new Uint8Array(await blob.arrayBuffer()),
  )
  const upload = await c.transport.send({
    method: 'POST',
    path: `/Session/${c.getSessionId()}/UPLOAD/${id}`,
    body: form.body,
    contentType: form.contentType,
  })
  if (upload.status < 200 || upload.status > 299) throw new Error(`Upload failed: ${upload.status}`)
  return id
}

/** The upload ids of the files that could be uploaded again; a failing file is left out. */
export async function reuploadAll(
  session: string,
  refs: readonly AttachmentRef[],
): Promise<string[]> {
  const ids: string[] = []
  for (const ref of refs) {
    try {
      ids.push(await reupload(session, ref))
    } catch (err) {
      console.error('[Calendar] Failed to re-upload existing attachment:', messageOf(err, ''))
    }
  }
  return ids
}
