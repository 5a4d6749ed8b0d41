// Which attachments a shown message lists.
import type { Attachment } from '@/engine/facade'

/** All but the inline parts that the body refers to by content id. */
export function listedAttachments(list: Attachment[]): Attachment[] {
  return list.filter((a) => !(a.disposition === 'inline' && a.contentID))
}
