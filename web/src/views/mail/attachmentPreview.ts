// Small pictures of the image files among the attachment tiles. The bytes come as the reader's
// attachments do: the IMAP part, else the attachment cache, else the native download (a fetch
// in a browser); each picture is a blob address released when the tiles go.
import { onBeforeUnmount, reactive, watch, type Ref } from 'vue'
import * as imap from '@/bridge/imap'
import { downloadFileBase64 } from '@/bridge/files'
import { host } from '@/bridge/host'
import type { Attachment } from '@/engine/facade'
import { getCachedAttachment } from '@/services/mail/cache/attachments'
import { parseImapPath } from '@/services/mail/folderPaths'
import { base64Blob } from './attachmentActions'
import { attachmentUrl } from './messageHtml'
import type { Tile } from './attachmentTiles'

/** Larger files are not fetched for a picture. */
export const PREVIEW_LIMIT = 3 * 1024 * 1024
const PREVIEW_LOADS = 2
const PICTURE_TYPES = new Set(['image/png', 'image/jpeg', 'image/gif', 'image/webp', 'image/bmp'])

/** Whether a tile gets a picture: a raster image the browser draws, not too large. */
export function hasPreview(a: Pick<Attachment, 'type' | 'size'>): boolean {
  return PICTURE_TYPES.has(a.type.toLowerCase()) && a.size > 0 && a.size <= PREVIEW_LIMIT
}

/** The bytes of one attachment as a blob of its type. */
export async function attachmentBlob(folder: string, uid: string, a: Attachment): Promise<Blob> {
  const imapPath = parseImapPath(folder)
  if (imapPath && host().native) {
    const part = await imap.getAttachmentBase64(imapPath.accountId, imapPath.mailbox, uid, a.partId)
    return base64Blob(part.data_base64, a.type)
  }
  const url = attachmentUrl(folder, uid, a)
  if (!host().native) {
    const r = await fetch(url, { credentials: 'include' })
    if (!r.ok) throw new Error(`HTTP ${r.status}`)
    return new Blob([await r.arrayBuffer()], { type: a.type })
  }
  const cached = await getCachedAttachment(folder, uid, a.partId)
  if (cached) return cached.data
  return base64Blob(await downloadFileBase64(url), a.type)
}

/** Picture addresses by tile key, filled in the tiles' order a few at a time. */
export function usePreviews(tiles: Ref<readonly Tile[]>, load = attachmentBlob) {
  const urls = reactive(new Map<string, string>())
  const asked = new Set<string>()
  let queue: Tile[] = []
  let running = 0
  let gone = false

  function pump(): void {
    while (!gone && running < PREVIEW_LOADS && queue.length > 0) {
      const tile = queue.shift()!
      running += 1
      load(tile.result.mailbox, tile.result.uid, tile.attachment)
        .then((blob) => {
          if (!gone) urls.set(tile.key, URL.createObjectURL(blob))
        })
        .catch((err: unknown) => console.warn('[MailView] attachment picture failed:', err))
        .finally(() => {
          running -= 1
          pump()
        })
    }
  }

  watch(
    tiles,
    (list) => {
      for (const tile of list) {
        if (asked.has(tile.key) || !hasPreview(tile.attachment)) continue
        asked.add(tile.key)
        queue.push(tile)
      }
      pump()
    },
    { immediate: true },
  )

  onBeforeUnmount(() => {
    gone = true
    queue = []
    for (const url of urls.values()) URL.revokeObjectURL(url)
    urls.clear()
  })

  return urls
}
