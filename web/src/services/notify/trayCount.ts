import { watch } from 'vue'
import { setTrayUnreadCount } from '@/bridge/notifyCenter'

/** Shows `n` on the tray icon. */
export function updateTrayUnreadCount(n: number): void {
  // a failure is ignored: the next change of the count sets it again
  setTrayUnreadCount(n).catch(() => undefined)
}

/** A folder of the mail store's tree with its unread counter. */
export interface CountedFolder {
  type: string
  unseen?: number
}

/** The unread messages of the server's inbox, as its folder in the tree counts them. */
export function inboxUnread(folders: readonly CountedFolder[]): number {
  return Math.max(0, folders.find((f) => f.type === 'inbox')?.unseen ?? 0)
}

/**
 * Keeps the tray on the inbox's unread count, the number the folder column shows: it follows
 * the server's announcements and the user's reads, and is 0 without a folder tree (signed out).
 * Returns the stop function.
 */
export function followInboxUnread(folders: () => readonly CountedFolder[]): () => void {
  return watch(() => inboxUnread(folders()), updateTrayUnreadCount, { immediate: true })
}
