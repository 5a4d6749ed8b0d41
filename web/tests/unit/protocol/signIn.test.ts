import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fakeFetch, fakeInvoke, resetHost, xml } from './fakeHost'

vi.mock('@/engine/facade', () => import('./fakeEngine'))
vi.mock('@/bridge/native', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/bridge/native')>()),
  invoke: fakeInvoke,
}))
const steps = vi.hoisted(() => [] as string[])
vi.mock('@/bridge/credentials', () => ({
  storeCredentials: async (server: string, user: string) =>
    void steps.push(`storeCredentials ${server} ${user}`),
  clearStoredCredentials: async () => void steps.push('clearStoredCredentials'),
  getStoredCredentials: () => null,
}))

// The mail side's steps, recorded under the names the sign-in chain knows them by.
vi.mock('@/services/mail/sessionSteps', () => {
  const record =
    (name: string) =>
    (...args: unknown[]) =>
      void steps.push([name, ...args.map(String)].join(' ').trim())
  return {
    clearFolderCache: record('clearFolderCache'),
    openFolderPaths: () => [],
    initSyncSettingsFromPrefs: record('initSyncSettingsFromPrefs'),
    setCacheUsername: record('setCacheUsername'),
    startDesktopCache: record('initDesktopCache'),
    mailCacheEnabled: () => {
      steps.push('loadSyncSettings')
      return true
    },
    openMailCache: record('openMailCacheDb'),
    requestFolderSync: record('requestCacheSync'),
    startMailSync: record('startMailSync'),
    shutdownDesktopCache: record('shutdownDesktopCache'),
  }
})

const { installSessionLifecycle, registerArea } = await import('@/session/lifecycle')
const { useAuthStore } = await import('@/stores/auth')
const supervisor = await import('@/protocol/supervisor')
const { getVEXMOClient } = await import('@/protocol/client')

// The areas written later, registered as they will register themselves.
const recordingAreas = () => {
  const record =
    (name: string) =>
    (...args: unknown[]) => {
      steps.push([name, ...args.map(String)].join(' ').trim())
    }
  registerArea('cacheSnapshot', { start: record('startSnapshotLoader') })
  registerArea('files', {
    startIndex: record('startFilesIndex'),
    startSync: record('startFilesSync'),
  })
  registerArea('office', {
    setCredentials: (user) => void steps.push(`officeSetCredentials ${user}`),
    logout: record('officeLogout'),
  })
  registerArea('tasks', { startInboxScanner: record('startInboxScanner') })
}

function server(x2auth: boolean) {
  const f = fakeFetch((url, init) => {
    if (url.includes('/VEXMOLogin/')) {
      return xml(
        `<VEXMOLogin><session urlID="S1" userName="alice" realName="Alice" x2auth="${x2auth ? 1 : 0}"/>` +
          '<x2auth><subKey key="totp"><subKey key="humanName">App</subKey></subKey></x2auth></VEXMOLogin>',
      )
    }
    const body = String(init.body)
    const op = /<VEXMO><(\w+)/.exec(body)?.[1] ?? ''
    const id = /id="([^"]+)"/.exec(body)?.[1] ?? ''
    steps.push(`server ${op}`)
    if (op === 'prefsRead') {
      return xml(
        `<VEXMO><prefs id="${id}"><CacheSettings>{"enabled":true}</CacheSettings></prefs></VEXMO>`,
      )
    }
    if (op === 'x2AuthStart') return xml(`<VEXMO><x2AuthStart id="${id}" user="1"/></VEXMO>`)
    return xml(`<VEXMO><response id="${id}"/></VEXMO>`)
  })
  vi.stubGlobal('fetch', f.fetch)
}

let quiet: ReturnType<typeof vi.spyOn>[] = []
beforeEach(() => {
  steps.length = 0
  setActivePinia(createPinia())
  resetHost(async (cmd) => {
    if (cmd === 'proxy_fetch') return '{"ok":true,"startSeq":1}'
    return new Promise(() => undefined)
  })
  installSessionLifecycle()
  recordingAreas()
  quiet = (['log', 'warn', 'debug'] as const).map((m) =>
    vi.spyOn(console, m).mockImplementation(() => undefined),
  )
})
afterEach(() => {
  getVEXMOClient().stopAsyncPoll()
  supervisor.cleanupSession()
  vi.unstubAllGlobals()
  quiet.forEach((s) => s.mockRestore())
})

describe('sign-in chain', () => {
  it('runs the steps of later modules at their place', async () => {
    server(false)
    const auth = useAuthStore()
    expect(await auth.login('http://server.test', 'alice', 'pw')).toBe(true)
    await vi.waitFor(() => expect(steps).toContain('requestCacheSync INBOX'))
    // the background removal of native pseudo-folders lists both prefixes at three depths
    await vi.waitFor(() => expect(steps.filter((s) => s === 'server mailboxList')).toHaveLength(6))
    const ordered = (s: string) => !s.startsWith('requestCacheSync') && s !== 'server mailboxList'
    expect(steps.filter(ordered)).toEqual([
      'clearFolderCache',
      'server setSessionOption',
      'startSnapshotLoader',
      'startMailSync',
      'startFilesIndex',
      'startFilesSync /',
      'startInboxScanner',
      'officeSetCredentials alice',
      'server prefsRead',
      'initSyncSettingsFromPrefs {"enabled":true}',
      'setCacheUsername alice',
      'initDesktopCache',
      'loadSyncSettings',
      'openMailCacheDb',
      'storeCredentials http://server.test alice',
      'server presenceSet',
      'server prefsStore',
    ])
    expect(auth.isLoggedIn).toBe(true)
    expect(supervisor.getSessionState()).toBe('active')
    expect(localStorage.getItem('vexmo_server')).toBe('http://server.test')
  })

  it('a second factor keeps the password back until verified; two quick verifies send one', async () => {
    server(true)
    const auth = useAuthStore()
    expect(await auth.login('http://server.test', 'alice', 'pw')).toBe(true)
    expect(auth.x2authStep).toBe('select')
    expect(auth.isLoggedIn).toBe(false)
    expect(localStorage.getItem('vexmo_server')).toBe('http://server.test')
    expect(steps.some((s) => s.startsWith('storeCredentials'))).toBe(false)
    await auth.x2AuthStart('totp')
    expect(auth.x2authStep).toBe('code')
    await Promise.all([auth.x2AuthVerify('123456'), auth.x2AuthVerify('123456')])
    expect(steps.filter((s) => s === 'server x2AuthComplete')).toHaveLength(1)
    expect(steps.indexOf('storeCredentials http://server.test alice')).toBeGreaterThan(
      steps.indexOf('server x2AuthComplete'),
    )
    expect(auth.isLoggedIn).toBe(true)
    expect(auth.x2authStep).toBeNull()
  })

  it('sign-out ends the session and runs the teardown steps', async () => {
    server(false)
    const auth = useAuthStore()
    await auth.login('http://server.test', 'alice', 'pw')
    steps.length = 0
    await auth.logout()
    expect(steps.filter((s) => !s.startsWith('server noop'))).toEqual([
      'server bye',
      'server bye',
      'officeLogout',
      'clearStoredCredentials',
      'shutdownDesktopCache',
    ])
    expect(auth.session).toBeNull()
    expect(supervisor.getSessionState()).toBe('disconnected')
  })
})

describe('the server address the form starts with', () => {
  const setURL = (url: string) =>
    (window as unknown as { happyDOM: { setURL(u: string): void } }).happyDOM.setURL(url)

  beforeEach(() => localStorage.clear())
  afterEach(() => {
    localStorage.clear()
    setURL('http://localhost:3000/')
  })

  it.each([
    ['http://mail.example.org/', null, 'http://mail.example.org'],
    ['ostrane://localhost/', null, ''],
    ['ostrane://localhost/', 'https://zqk.example.org', 'https://zqk.example.org'],
  ])('page %s with stored %s starts with "%s"', (page, stored, expected) => {
    setURL(page)
    if (stored) localStorage.setItem('vexmo_server', stored)
    setActivePinia(createPinia())
    expect(useAuthStore().serverUrl).toBe(expected)
  })
})
