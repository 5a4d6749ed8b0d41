// The offline cache's diagnostics: per server folder what the server, the cache, the engine and
// the pushed sync rows hold, and a log of the last cache events kept for the page's life.
import { reactive } from 'vue'
import { cacheGetEmailCount, isEngineReady } from '@/engine/facade'
import { getCachedEmailCount, getFolderMeta } from '@/services/mail/cache/mailCache'
import { getMailSyncRowCountsByFolder } from '@/services/mail/sync/mailSyncRows'

export interface DiagnosticRow {
  folder: string
  server: number
  /** The messages in the shown list: only for the folder shown in the mail view. */
  visible: number | null
  cache: number
  engine: number | null
  pushed: number
  syncId: string
  lastSync: number
  live: boolean
  /** The server's count differs from the cache's or the engine's by more than 2. */
  off: boolean
}

const differs = (a: number, b: number | null): boolean => b !== null && Math.abs(a - b) > 2

/** One row per folder, those whose counts differ first, then by folder. */
export async function diagnosticRows(
  folders: readonly { path: string; messages: number }[],
  shown: { folder: string; count: number },
  liveFolders: ReadonlySet<string>,
): Promise<DiagnosticRow[]> {
  const pushed = await getMailSyncRowCountsByFolder().catch((err: unknown) => {
    console.warn('[Settings] pushed row counts unreadable:', err)
    return {} as Record<string, number>
  })
  const rows = await Promise.all(
    folders.map(async ({ path, messages }): Promise<DiagnosticRow> => {
      const meta = await getFolderMeta(path)
      const cache = await getCachedEmailCount(path)
      const engine = isEngineReady() ? cacheGetEmailCount(path) : null
      return {
        folder: path,
        server: messages,
        visible: path === shown.folder ? shown.count : null,
        cache,
        engine,
        pushed: pushed[path] ?? 0,
        syncId: meta?.syncID ?? '',
        lastSync: meta?.lastSync ?? 0,
        live: liveFolders.has(path),
        off: differs(messages, cache) || differs(messages, engine),
      }
    }),
  )
  return rows.sort((a, b) => Number(b.off) - Number(a.off) || a.folder.localeCompare(b.folder))
}

export const LOG_SIZE = 40

export interface LogEntry {
  at: number
  text: string
}

/** The last 40 cache events, newest first. */
export const cacheLog = reactive<LogEntry[]>([])

export function addLogEntry(text: string, at = Date.now()): void {
  cacheLog.unshift({ at, text })
  cacheLog.splice(LOG_SIZE)
}

const count = (value: unknown): number => (Array.isArray(value) ? value.length : Number(value) || 0)

/** The log line of a cache delta: "+added −removed ~flag updates", the zero parts left out. */
export function deltaText(detail: Record<string, unknown>): string {
  const parts = [
    ['+', count(detail.added)],
    ['−', count(detail.removed)],
    ['~', count(detail.flagUpdates)],
  ] as const
  const shown = parts.filter(([, n]) => n > 0).map(([sign, n]) => `${sign}${n}`)
  return `${String(detail.folder ?? '')}: ${shown.join(' ') || 'no change'}`
}

let listening = false

/** Starts recording the cache's events into the log; later calls do nothing. */
export function startCacheLog(): void {
  if (listening || typeof window === 'undefined') return
  listening = true
  const detailOf = (e: Event) => ((e as CustomEvent).detail ?? {}) as Record<string, unknown>
  window.addEventListener('zelvo:cache-delta', (e) => addLogEntry(deltaText(detailOf(e))))
  window.addEventListener('zelvo-mail-sync-added', (e) => {
    const d = detailOf(e)
    addLogEntry(`${String(d.mailbox ?? '')}: ${count(d.rows)} row(s) pushed`)
  })
  window.addEventListener('zelvo-mail-sync-done', (e) => {
    addLogEntry(`${String(detailOf(e).mailbox ?? '')}: sync finished`)
  })
}
