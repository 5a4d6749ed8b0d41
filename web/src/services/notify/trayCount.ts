import { invoke } from '@/bridge/native'

// The notified messages not yet dismissed.
let unread = 0

/** Shows `n` on the tray icon; a failure is ignored. */
export function updateTrayUnreadCount(n: number): void {
  invoke('tray_set_unread_count', { count: n }).catch(() => undefined)
}

/** Changes the count by `delta` (never below 0) and shows it. */
export function changeUnreadCount(delta: number): void {
  unread = Math.max(0, unread + delta)
  updateTrayUnreadCount(unread)
}

export function zeroUnreadCount(): void {
  unread = 0
  updateTrayUnreadCount(0)
}
