import { describe, expect, it, vi } from 'vitest'

const cached: Record<string, number> = { INBOX: 10, Sent: 3, Archive: 0 }
const engineCounts: Record<string, number> = { INBOX: 10, Sent: 3, Archive: 7 }

vi.mock('@/services/mail/cache/mailCache', () => ({
  getCachedEmailCount: (folder: string) => Promise.resolve(cached[folder] ?? 0),
  getFolderMeta: (folder: string) =>
    Promise.resolve(folder === 'INBOX' ? { syncID: '4.2', lastSync: 5 } : null),
}))
vi.mock('@/engine/facade', () => ({
  isEngineReady: () => true,
  cacheGetEmailCount: (folder: string) => engineCounts[folder] ?? 0,
}))
vi.mock('@/services/mail/sync/mailSyncRows', () => ({
  getMailSyncRowCountsByFolder: () => Promise.resolve({ INBOX: 9 }),
}))

const { addLogEntry, cacheLog, deltaText, diagnosticRows, LOG_SIZE } =
  await import('@/services/settings/cacheDiagnostics')

describe('cache diagnostics', () => {
  it('puts folders whose counts differ by more than 2 first, then by name', async () => {
    const rows = await diagnosticRows(
      [
        { path: 'Sent', messages: 5 },
        { path: 'INBOX', messages: 10 },
        { path: 'Archive', messages: 7 },
      ],
      { folder: 'INBOX', count: 8 },
      new Set(['INBOX']),
    )
    expect(rows.map((r) => [r.folder, r.off])).toEqual([
      ['Archive', true],
      ['INBOX', false],
      ['Sent', false],
    ])
    expect(rows[1]).toMatchObject({ visible: 8, cache: 10, pushed: 9, syncId: '4.2', live: true })
    expect(rows[0]).toMatchObject({ visible: null, syncId: '', live: false })
  })

  it('writes cache deltas and keeps the newest 40 events', () => {
    expect(deltaText({ folder: 'INBOX', added: [1, 2], removed: [], flagUpdates: 3 })).toBe(
      'INBOX: +2 ~3',
    )
    expect(deltaText({ folder: 'X' })).toBe('X: no change')
    for (let i = 0; i < LOG_SIZE + 5; i += 1) addLogEntry(`event ${i}`, i)
    expect(cacheLog).toHaveLength(LOG_SIZE)
    expect(cacheLog[0]?.text).toBe(`event ${LOG_SIZE + 4}`)
    expect(cacheLog.at(-1)?.text).toBe('event 5')
  })
})
