import { beforeEach, describe, expect, it, vi } from 'vitest'

const requested: string[] = []
vi.mock('@/services/mail/sync/offlineSync', () => ({
  requestCacheSync: (path: string) => void requested.push(path),
  cancelPendingSyncRequests: () => undefined,
}))
let replays = 0
vi.mock('@/services/mail/sync/mailSyncRows', async (original) => ({
  ...(await original<typeof import('@/services/mail/sync/mailSyncRows')>()),
  replayEnrichmentToWasm: async () => {
    replays += 1
    return 0
  },
}))
vi.mock('@/engine/loader', () => import('./realEngine').then((m) => m.loaderWithRealEngine()))
vi.mock('@/bridge/native', async (original) => ({
  ...(await original<typeof import('@/bridge/native')>()),
  invoke: (await import('./nativeStub')).invoke,
  isDesktopHost: () => true,
}))
const mail = await import('@/services/mail/sessionSteps')

beforeEach(() => {
  requested.length = 0
})

describe('mail session steps', () => {
  it('a sync asked for before the desktop cache is set up runs once it is', async () => {
    mail.requestFolderSync('INBOX')
    expect(requested).toEqual([])
    mail.setCacheUsername('alice')
    await mail.startDesktopCache()
    expect(requested).toEqual(['INBOX'])
    mail.requestFolderSync('Projects')
    expect(requested).toEqual(['INBOX', 'Projects'])
    await mail.shutdownDesktopCache()
    mail.requestFolderSync('Drafts')
    expect(requested).toEqual(['INBOX', 'Projects'])
  })

  it('replays the search rows into the cache once the cache file is loaded, not before', async () => {
    vi.stubGlobal('indexedDB', {})
    replays = 0
    await mail.startMailSync()
    expect(replays).toBe(0)
    mail.setCacheUsername('alice')
    await mail.startDesktopCache()
    expect(replays).toBe(1)
    await mail.startMailSync()
    expect(replays).toBe(2)
    await mail.shutdownDesktopCache()
    vi.unstubAllGlobals()
  })
})
