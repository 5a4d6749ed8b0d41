import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fakeFetch, fakeInvoke, resetHost, signedIn, xml } from './fakeHost'

vi.mock('@/engine/facade', () => import('./fakeEngine'))
vi.mock('@/bridge/native', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/bridge/native')>()),
  invoke: fakeInvoke,
}))

const { initVEXMOClient, getVEXMOClient } = await import('@/protocol/client')
const { readPrefs, clearPrefsCache } = await import('@/services/prefs/serverPrefs')
const { usePresenceStore } = await import('@/stores/presence')

/** A server whose stored preferences the test changes; the sent operations are kept. */
function server(prefs: { value: string }) {
  const f = fakeFetch((_, init) => {
    const body = String(init.body)
    const id = /id="(req_\d+)"/.exec(body)?.[1] ?? ''
    if (body.includes('<prefsRead'))
      return xml(`<VEXMO><prefs id="${id}">${prefs.value}</prefs></VEXMO>`)
    return xml(`<VEXMO><response id="${id}"/></VEXMO>`)
  })
  vi.stubGlobal('fetch', f.fetch)
  return () => f.requests.map((r) => /<VEXMO><(\w+)/.exec(String(r.init.body))?.[1])
}

beforeEach(() => {
  setActivePinia(createPinia())
  resetHost()
  clearPrefsCache()
  signedIn(initVEXMOClient({ baseUrl: 'http://server.test' }))
})
afterEach(() => vi.unstubAllGlobals())

describe('own presence', () => {
  it('a stored "dnd" starts as "online" and is stored back with the presence dictionary', async () => {
    const sent = server({ value: '<ZelvoPresence>dnd</ZelvoPresence>' })
    await readPrefs()
    const store = usePresenceStore()
    await store.initialize()
    expect(store.currentPresence).toBe('online')
    expect(sent()).toEqual(['prefsRead', 'presenceSet', 'prefsStore'])
  })

  it('a change in another session is shown without sending presenceSet', async () => {
    const prefs = { value: '<ZelvoPresence>away</ZelvoPresence>' }
    const sent = server(prefs)
    await readPrefs()
    const store = usePresenceStore()
    await store.initialize()
    expect(store.currentPresence).toBe('away')
    prefs.value =
      '<ZelvoPresence>away</ZelvoPresence><presence><subKey key="presence">in-meeting</subKey></presence>'
    const log = vi.spyOn(console, 'log').mockImplementation(() => undefined)
    getVEXMOClient().dispatchAsync({ _tagName: 'prefsModified' })
    await vi.waitFor(() => expect(store.currentPresence).toBe('in-meeting'))
    expect(store.presenceName).toBe('In a Meeting')
    expect(sent().filter((op) => op === 'presenceSet')).toHaveLength(1)
    log.mockRestore()
  })

  it('names the states; "offline" reads "Invisible", an unknown state itself', () => {
    const store = usePresenceStore()
    expect(store.presenceName).toBe('Invisible')
    expect(store.getPresenceName('be-back')).toBe('Be Right Back')
    expect(store.getPresenceName('dnd')).toBe('dnd')
  })

  it('a failed announcement leaves the store uninitialised, so the next call tries again', async () => {
    vi.stubGlobal('fetch', fakeFetch(() => xml('', 500)).fetch)
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    const store = usePresenceStore()
    await store.initialize()
    expect(store.currentPresence).toBe('offline')
    const sent = server({ value: '' })
    await store.initialize()
    expect(sent()).toEqual(['presenceSet', 'prefsStore'])
    expect(store.currentPresence).toBe('online')
    error.mockRestore()
  })
})
