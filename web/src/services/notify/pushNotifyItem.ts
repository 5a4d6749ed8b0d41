import { invoke, isDesktopHost } from '@/bridge/native'
import type { NotifyItem } from './notifyItem'

/**
 * The direct push of a complete notice to the notification window. System notices (connection
 * changes) pass every filter; nothing is counted and nothing pops the window. Outside the host
 * there is no notification window and nothing is sent.
 */
export async function pushNotifyItem(item: NotifyItem): Promise<void> {
  if (!isDesktopHost()) return
  try {
    await invoke('notify_center_push', { item })
  } catch (err) {
    console.error('[SH-DISP] notify_center_push FAILED:', err)
  }
}
