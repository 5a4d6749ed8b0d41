import { NOTIFY_PREFS_KEY, readStoredNotifyPrefs } from '@/services/notify/prefs'

export interface MuteState {
  mutedUntil: number
  muteAllowImportant: boolean
  muteAllowChat: boolean
  muteAllowCalendar: boolean
}

/** The mute fields of the notification preferences; unreadable preferences read as none set. */
export function loadMuteState(): MuteState {
  const stored = readStoredNotifyPrefs() ?? {}
  const until = Number(stored.mutedUntil)
  return {
    mutedUntil: Number.isFinite(until) && until > 0 ? until : 0,
    muteAllowImportant: stored.muteAllowImportant !== false,
    muteAllowChat: stored.muteAllowChat === true,
    muteAllowCalendar: stored.muteAllowCalendar !== false,
  }
}

/** Writes the changed fields into the stored preferences, keeping every other one. */
export function storeMuteFields(fields: Partial<MuteState>): void {
  try {
    const stored = readStoredNotifyPrefs() ?? {}
    window.localStorage.setItem(NOTIFY_PREFS_KEY, JSON.stringify({ ...stored, ...fields }))
  } catch {
    // Storage refused: the mute stays as it was in the other window.
  }
}
