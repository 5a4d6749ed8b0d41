import { host } from '@/bridge/host'
import { pushNotice } from '@/bridge/notifyCenter'
import { inQuietHours, muteAllows, type MuteScope } from './filters'
import type { NotifyItem } from '@/bridge/notifyItem'
import { notifyPrefs } from './prefs'

function scopeOf(kind: NotifyItem['kind']): MuteScope {
  return kind === 'calendar' || kind === 'chat' ? kind : 'mail'
}

/** Why a complete notice is not shown, or null. System notices pass every filter. */
function dropReason(item: NotifyItem): string | null {
  if (item.kind === 'system') return null
  const prefs = notifyPrefs()
  if (!prefs.enabled) return 'notifications disabled'
  if (inQuietHours(prefs)) return 'quiet hours'
  if (!muteAllows(prefs, scopeOf(item.kind))) return 'muted'
  return null
}

/**
 * The direct push of a complete notice to the notification window. System notices (connection
 * changes) pass every filter; the others pass the switch, quiet hours and mute. Nothing is counted
 * and nothing pops the window. Outside the host there is no notification window and nothing is
 * sent.
 */
export async function pushNotifyItem(item: NotifyItem): Promise<void> {
  if (!host().native) return
  const reason = dropReason(item)
  if (reason) {
    console.log(`[notify] dropped (${reason})`, item.id)
    return
  }
  try {
    await pushNotice(item)
  } catch (err) {
    console.error('[SH-DISP] notify_center_push FAILED:', err)
  }
}
