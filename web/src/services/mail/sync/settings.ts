// The offline sync settings: kept in memory and stored on the server as the preference
// `CacheSettings` (JSON).
import { getVEXMOClient } from '@/protocol/client'
import { escapeXmlText } from '@/protocol/xml'

export type Timeframe = '1week' | '1month' | '3months' | '6months' | '1year' | 'all'

export interface FolderSyncSetting {
  folder: string
  enabled: boolean
  timeframe: Timeframe | string
  liveEnrichment: boolean
}

export interface SyncSettings {
  enabled: boolean
  folders: FolderSyncSetting[]
  defaultTimeframe: Timeframe | string
  includeAttachments: boolean
  maxCacheSize: number
}

export const getDefaultSyncSettings = (): SyncSettings => ({
  enabled: false,
  folders: [],
  defaultTimeframe: '3months',
  includeAttachments: false,
  maxCacheSize: 500,
})

let settings = getDefaultSyncSettings()

const DAYS: Record<string, number> = {
  '1week': 7,
  '1month': 30,
  '3months': 90,
  '6months': 180,
  '1year': 365,
}

/** Milliseconds a timeframe reaches back; null for no limit ("all" and unknown values). */
export function timeframeMs(timeframe: string): number | null {
  const days = DAYS[timeframe]
  return days === undefined ? null : days * 86400000
}

export function initSyncSettingsFromPrefs(text: string): SyncSettings {
  settings = getDefaultSyncSettings()
  if (text) {
    try {
      settings = { ...settings, ...(JSON.parse(text) as Partial<SyncSettings>) }
    } catch (err) {
      console.warn('[MailSync] CacheSettings does not parse; using defaults', err)
    }
  }
  return settings
}

export const loadSyncSettings = (): SyncSettings => settings
export const isSyncEnabled = (): boolean => settings.enabled

/** A folder's setting; one without an entry is enabled with the default timeframe. */
export function folderSetting(folder: string): FolderSyncSetting {
  return (
    settings.folders.find((f) => f.folder === folder) ?? {
      folder,
      enabled: true,
      timeframe: settings.defaultTimeframe,
      liveEnrichment: false,
    }
  )
}

/** Keeps the settings and stores them on the server without waiting (failures logged). The JSON
 * is escaped as element text, so that any "<" or "&" in it keeps the request well-formed. */
export function saveSyncSettings(next: SyncSettings): void {
  settings = next
  getVEXMOClient()
    .request('prefsStore', {
      body: `<CacheSettings>${escapeXmlText(JSON.stringify(next))}</CacheSettings>`,
    })
    .catch((err: unknown) => console.warn('[MailSync] saving CacheSettings failed:', err))
}
