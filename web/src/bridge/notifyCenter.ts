// The notification window and the main window's tray, as the page drives them.
import type { CommandArgs, PopMode } from './commands'
import { invoke } from './native'
import type { NotifyItem } from './notifyItem'

/** Shows a notice in the notification window, opening the window when needed. */
export async function pushNotice(item: NotifyItem): Promise<void> {
  await invoke('notify_center_push', { item })
}

/** Takes the notice of this id out of every notification window. */
export async function dismissNotice(id: string): Promise<void> {
  await invoke('notify_center_dismiss', { id })
}

/** Empties every notification window. */
export async function clearNotices(): Promise<void> {
  await invoke('notify_center_clear')
}

export async function hideNotifyCenter(): Promise<void> {
  await invoke('notify_center_hide')
}

/** The notification window's height in pixels; the native side keeps it within its bounds. */
export async function resizeNotifyCenter(height: number): Promise<void> {
  await invoke('notify_center_resize', { height })
}

/** Shows the main window at the page of `route`: a click on a notice. */
export async function activateNotice(route: string): Promise<void> {
  await invoke('notify_center_activate', { route })
}

export async function showMainWindow(): Promise<void> {
  await invoke('window_show_and_focus')
}

/** Brings the main window forward for a notice that could not be shown. */
export async function popMainWindow(mode: PopMode): Promise<void> {
  await invoke('window_pop', { mode })
}

/** The unread count of the tray icon's tooltip. */
export async function setTrayUnreadCount(count: number): Promise<void> {
  await invoke('tray_set_unread_count', { count })
}

/** The commands the notification window sends about its own notices. */
export type NoticeWindowCommand =
  | 'notify_center_dismiss'
  | 'notify_center_hide'
  | 'notify_center_clear'

/** Sends one of the notification window's own commands. */
export async function sendNoticeWindowCommand<K extends NoticeWindowCommand>(
  cmd: K,
  ...args: CommandArgs<K>
): Promise<void> {
  await invoke(cmd, ...args)
}
