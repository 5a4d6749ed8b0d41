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
const hubRequests: string[] = []
vi.mock('@/services/mail/sync/hubSync', () => ({
  requestMailSync: async (_call: unknown, _user: string, _session: string, path: string) =>
    void hubRequests.push(path),
  unregisterMailSyncDefaults: () => undefined,
}))
vi.mock('@/protocol/client', () => ({
  currentVEXMOClient: () => ({
    hub: { registered: true },
    notifyHttp: async () => null,
    getUserName: () => 'alice',
    getSessionId: () => 's1',
  }),
}))
// A read of the cache file waits while `holdRead` is set, as a big file does.
const reading = vi.hoisted(() => ({ hold: null as Promise<void> | null }))
vi.mock('@/engine/loader', () => import('./realEngine').then((m) => m.loaderWithRealEngine()))
vi.mock('@/bridge/native', async (original) => {
  const stub = await import('./nativeStub')
  return {
    ...(await original<typeof import('@/bridge/native')>()),
    invoke: async (cmd: string, args?: Record<string, unknown>) => {
      if (cmd === 'read_cache_file' && reading.hold) await reading.hold
      return stub.invoke(cmd, args)
    },
    isDesktopHost: () => true,
  }
})
const mail = await import('@/services/mail/sessionSteps')

beforeEach(() => {
  requested.length = 0
  hubRequests.length = 0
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

  it("pages the hub's rows of a folder once the cache file is loaded, not beside the load", async () => {
    let finishRead = (): void => undefined
    reading.hold = new Promise((resolve) => (finishRead = resolve))
    mail.setCacheUsername('alice')
    const loaded = mail.startDesktopCache()
    mail.requestFolderSync('INBOX')
    await new Promise((r) => setTimeout(r, 0))
    expect(hubRequests).toEqual([])
    finishRead()
    reading.hold = null
    await loaded
    await new Promise((r) => setTimeout(r, 0))
    expect(hubRequests).toEqual(['INBOX'])
    mail.requestFolderSync('Projects')
    expect(hubRequests).toEqual(['INBOX', 'Projects'])
    await mail.shutdownDesktopCache()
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
