import { beforeEach, describe, expect, it, vi } from 'vitest'

const syncs: string[] = []
let finish: (() => void)[] = []
vi.mock('@/services/mail/sync/offlineSync', () => ({
  syncSingleFolder: (folder: string) => {
    syncs.push(folder)
    return new Promise<number>((resolve) => finish.push(() => resolve(0)))
  },
}))
const bodies: string[] = []
vi.mock('@/services/mail/sync/hubSync', () => ({
  requestMailSyncForFolder: (folder: string) => void bodies.push(folder),
}))
vi.mock('@/engine/facade', () => ({
  isEngineReady: () => true,
  cacheGetEmailCount: (folder: string) => (folder === 'Empty' ? 0 : 5),
}))

const live = await import('@/services/mail/upkeep/liveEnrichment')
const { initSyncSettingsFromPrefs } = await import('@/services/mail/sync/settings')

const settle = async () => {
  for (let i = 0; i < 5; i += 1) await Promise.resolve()
}
const finishAll = async () => {
  const now = finish
  finish = []
  now.forEach((f) => f())
  await settle()
}

beforeEach(() => {
  syncs.length = 0
  bodies.length = 0
  finish = []
  live.resetLiveEnrichmentTracking()
  initSyncSettingsFromPrefs(
    JSON.stringify({
      enabled: true,
      folders: [
        { folder: 'INBOX', enabled: true, liveEnrichment: true },
        { folder: 'Empty', enabled: true, liveEnrichment: true },
        { folder: 'Off', enabled: false, liveEnrichment: true },
      ],
    }),
  )
})

describe('live enrichment', () => {
  it('two mailbox changes while a folder syncs lead to exactly one more run', async () => {
    live.onFolderChanged('INBOX')
    live.onFolderChanged('INBOX')
    live.onFolderChanged('INBOX')
    expect(syncs).toEqual(['INBOX'])
    await finishAll()
    expect(syncs).toEqual(['INBOX', 'INBOX'])
    await finishAll()
    expect(syncs).toEqual(['INBOX', 'INBOX'])
    expect(bodies).toContain('INBOX')
  })

  it('skips IMAP folders, disabled folders and everything with the master switch off', async () => {
    live.onFolderChanged('__imap__/a1/INBOX')
    live.onFolderChanged('Off')
    await live.queueInitialEnrichmentForFolder('__imap__/a1/INBOX')
    expect(syncs).toEqual([])
    initSyncSettingsFromPrefs(JSON.stringify({ enabled: false }))
    live.onFolderChanged('INBOX')
    await live.runInitialEnrichmentForAll(['INBOX'])
    expect(syncs).toEqual([])
  })

  it('asks for bodies only of folders the engine cache holds messages of; each folder once a session', async () => {
    const all = live.runInitialEnrichmentForAll()
    await settle()
    expect(syncs.sort()).toEqual(['Empty', 'INBOX'])
    await finishAll()
    await all
    expect(bodies).toEqual(['INBOX'])
    await live.runInitialEnrichmentForAll()
    expect(syncs).toHaveLength(2)
  })
})
