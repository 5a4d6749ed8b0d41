import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createApp } from 'vue'
import { fakeFetch, fakeInvoke, resetHost, xml } from '../protocol/fakeHost'

vi.mock('@/engine/facade', () => import('../protocol/fakeEngine'))
vi.mock('@/bridge/native', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/bridge/native')>()),
  invoke: fakeInvoke,
}))
vi.mock('@/bridge/credentials', () => ({
  storeCredentials: async () => undefined,
  clearStoredCredentials: async () => undefined,
  getStoredCredentials: () => null,
}))

// Every module that may own per-user state names itself as it loads.
const modules = import.meta.glob([
  '/src/protocol/**/*.ts',
  '/src/services/**/*.ts',
  '/src/stores/**/*.ts',
])
await Promise.all(Object.values(modules).map((load) => load()))
const { installSessionLifecycle } = await import('@/session/lifecycle')
const { userStateOwners } = await import('@/protocol/userState')
const { recordInitialState } = await import('@/stores/storeOwners')
const { useAuthStore } = await import('@/stores/auth')
const { useComposeStore } = await import('@/stores/compose')
const { getVEXMOClient } = await import('@/protocol/client')

function server(): void {
  const f = fakeFetch((url, init) => {
    if (url.includes('/VEXMOLogin/')) {
      return xml('<VEXMOLogin><session urlID="S1" userName="alice" realName="Alice"/></VEXMOLogin>')
    }
    const body = String(init.body)
    const op = /<VEXMO><(\w+)/.exec(body)?.[1] ?? ''
    const id = /id="([^"]+)"/.exec(body)?.[1] ?? ''
    if (op === 'prefsRead') {
      return xml(`<VEXMO><prefs id="${id}"><Language>en</Language></prefs></VEXMO>`)
    }
    return xml(`<VEXMO><response id="${id}"/></VEXMO>`)
  })
  vi.stubGlobal('fetch', f.fetch)
}

const held = () => userStateOwners().filter((o) => !o.empty)

let quiet: ReturnType<typeof vi.spyOn>[] = []
beforeEach(() => {
  const pinia = createPinia().use(recordInitialState)
  createApp({}).use(pinia)
  setActivePinia(pinia)
  resetHost(async (cmd) => {
    if (cmd === 'proxy_fetch') return '{"ok":true,"startSeq":1}'
    return new Promise(() => undefined)
  })
  installSessionLifecycle()
  quiet = (['log', 'info', 'warn', 'debug', 'error'] as const).map((m) =>
    vi.spyOn(console, m).mockImplementation(() => undefined),
  )
})
afterEach(() => {
  getVEXMOClient().stopAsyncPoll()
  vi.unstubAllGlobals()
  quiet.forEach((s) => s.mockRestore())
})

describe('sign-out', () => {
  it('leaves every owner of per-user state empty', async () => {
    server()
    const auth = useAuthStore()
    expect(await auth.login('http://server.test', 'alice', 'pw')).toBe(true)
    useComposeStore().openComposer()
    const names = held().map((o) => o.name)
    expect(names).toEqual(expect.arrayContaining(['prefs', 'session', 'composeStore']))
    await auth.logout()
    expect(held()).toEqual([])
    expect(userStateOwners().length).toBeGreaterThan(10)
  })
})
