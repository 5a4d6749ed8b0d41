// The offline cache tab's view of the folders: which are cached, how many messages, since when;
// and the live-enrichment entry a folder's switch writes into the sync settings.
import { getCachedEmailCount, getFolderMeta } from '@/services/mail/cache/mailCache'
import { serverFolders } from '@/services/mail/folderNodes'
import type { SyncSettings } from '@/services/mail/sync/settings'
import type { MailFolder } from '@/services/mail/types'
import { t } from '@/texts/i18n'

export interface FolderCacheState {
  folder: string
  cached: boolean
  count: number
  lastSync: number
}

const MINUTE = 60_000
const HOUR = 60 * MINUTE
const DAY = 24 * HOUR

/** The folders the cache tab lists: the server's own, without IMAP and local ones. */
export const cacheTabFolders = (tree: readonly MailFolder[]): string[] =>
  serverFolders(tree).filter((f) => !f.startsWith('__imap__/') && !f.startsWith('__local__/'))

export async function folderCacheState(folder: string): Promise<FolderCacheState> {
  const meta = await getFolderMeta(folder)
  return {
    folder,
    cached: Boolean(meta?.syncID),
    count: await getCachedEmailCount(folder),
    lastSync: meta?.lastSync ?? 0,
  }
}

/** "Never", "Just now", "<n>m ago", "<n>h ago", "<n>d ago" below a week, else the date. */
export function lastSyncText(lastSync: number, now = Date.now()): string {
  if (!lastSync) return t('settings.never')
  const age = Math.max(0, now - lastSync)
  if (age < MINUTE) return t('settings.justNow')
  if (age < HOUR) return t('settings.minutesAgo', [Math.floor(age / MINUTE)])
  if (age < DAY) return t('settings.hoursAgo', [Math.floor(age / HOUR)])
  if (age < 7 * DAY) return t('settings.daysAgo', [Math.floor(age / DAY)])
  return new Date(lastSync).toLocaleDateString()
}

/** "~<m>m remaining" from a minute on, else "~<s>s remaining"; the estimate is in ms. */
export function remainingText(ms: number): string {
  const seconds = Math.max(0, Math.round(ms / 1000))
  return seconds >= 60
    ? t('settings.minutesRemaining', [Math.round(seconds / 60)])
    : t('settings.secondsRemaining', [seconds])
}

/** The settings with the folder's live enrichment switched: a folder without an entry gets one. */
export function withLiveEnrichment(
  settings: SyncSettings,
  folder: string,
  on: boolean,
): SyncSettings {
  const known = settings.folders.some((f) => f.folder === folder)
  const folders = known
    ? settings.folders.map((f) => (f.folder === folder ? { ...f, liveEnrichment: on } : f))
    : [
        ...settings.folders,
        { folder, enabled: true, timeframe: settings.defaultTimeframe, liveEnrichment: on },
      ]
  return { ...settings, folders }
}
