import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { callsOf, fakeInvoke, resetHost, signedIn } from '../protocol/fakeHost'
import { sentOf, settingsServer } from './fakeServer'

vi.mock('@/engine/facade', () => import('../protocol/fakeEngine'))
vi.mock('@/bridge/native', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/bridge/native')>()),
  invoke: fakeInvoke,
}))

const { installFakeHost } = await import('../bridge/fakeHost')
const { initVEXMOClient } = await import('@/protocol/client')
const { clearPrefsCache, getPrefs } = await import('@/services/prefs/serverPrefs')
const { useSettingsStore } = await import('@/stores/settings')

beforeEach(() => {
  setActivePinia(createPinia())
  resetHost()
  clearPrefsCache()
  signedIn(initVEXMOClient({ baseUrl: 'http://server.test' }))
  vi.spyOn(console, 'error').mockImplementation(() => undefined)
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
  vi.spyOn(console, 'log').mockImplementation(() => undefined)
})
afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

async function loaded(prefs = '<RealName>Alice</RealName><Language>en</Language>') {
  const server = settingsServer(prefs)
  const store = useSettingsStore()
  await store.loadSettings()
  server.sent.length = 0
  return { server, store }
}

describe('savePrefs', () => {
  it.each([
    {
      name: 'changed keys only, in the order they changed',
      edits: [
        ['TimeZone', 'Europe/Vienna'],
        ['RealName', 'Alice A.'],
        ['TimeZone', 'Asia/Tokyo'],
      ],
      body: '<TimeZone>Asia/Tokyo</TimeZone><RealName>Alice A.</RealName>',
    },
    { name: 'an emptied value', edits: [['RealName', '']], body: '<RealName/>' },
    {
      name: 'markup and quotes escaped',
      edits: [['ReplyHeader', `<b>"Tom" & Jerry's</b>`]],
      body: '<ReplyHeader>&lt;b&gt;&quot;Tom&quot; &amp; Jerry&apos;s&lt;/b&gt;</ReplyHeader>',
    },
  ])('$name', async ({ edits, body }) => {
    const { server, store } = await loaded()
    for (const [key, value] of edits) store.updatePref(key ?? '', value ?? '')
    expect(await store.savePrefs()).toBe(true)
    expect(sentOf(server, 'prefsStore').map((r) => r.body)).toEqual([body])
    expect(store.hasChanges).toBe(false)
  })

  it('nothing changed (or nothing loaded) sends nothing and succeeds', async () => {
    const idle = useSettingsStore()
    const server = settingsServer()
    idle.updatePref('RealName', 'ignored before a load')
    expect(await idle.savePrefs()).toBe(true)
    await idle.loadSettings()
    server.sent.length = 0
    expect(await idle.savePrefs()).toBe(true)
    expect(server.sent).toEqual([])
  })

  it('a failed save keeps the changed keys, and the next save retries them', async () => {
    const { server, store } = await loaded()
    store.updatePref('RealName', 'Bob')
    server.refuse.set('prefsStore', 'storage full')
    expect(await store.savePrefs()).toBe(false)
    expect(store.error).toBe('storage full')
    expect(store.changedFields).toEqual(['RealName'])
    expect(store.saving).toBe(false)
    server.refuse.clear()
    expect(await store.savePrefs()).toBe(true)
    expect(sentOf(server, 'prefsStore').map((r) => r.body)).toEqual([
      '<RealName>Bob</RealName>',
      '<RealName>Bob</RealName>',
    ])
  })

  it('a change reaches the shared preferences at once', async () => {
    const { store } = await loaded()
    store.updatePref('MarkAsReadTimeout', '5')
    expect(getPrefs().MarkAsReadTimeout).toBe('5')
  })
})

describe('loadSettings', () => {
  it('reads signatures, rules and the access list; failures of the side lists keep the load', async () => {
    const server = settingsServer(
      '<ZelvoSignatures>[{"name":"Work","text":"&lt;b&gt;A&lt;/b&gt;"}]</ZelvoSignatures>',
    )
    server.answers.set(
      'ruleList',
      '<VEXMO><rule id="$ID" name="#Vacation" priority="2" comment="away"/><rule id="$ID" name="x"/></VEXMO>',
    )
    server.answers.set(
      'accountACLList',
      '<VEXMO><accountACL id="$ID"><aclElem pattern="bob@test">xj</aclElem><aclElem>no pattern</aclElem></accountACL></VEXMO>',
    )
    const store = useSettingsStore()
    await store.loadSettings()
    expect(store.signatures).toEqual([{ name: 'Work', text: '<b>A</b>' }])
    expect(store.rules.map((r) => [r.name, r.priority, r.comment])).toEqual([
      ['#Vacation', 2, 'away'],
      ['x', 0, undefined],
    ])
    expect(store.acl).toEqual([{ pattern: 'bob@test', rights: 'xj' }])

    server.refuse.set('ruleList', 'no rules here')
    server.refuse.set('accountACLList', 'no acl here')
    server.prefs = '<ZelvoSignatures>{"not":"a list"}</ZelvoSignatures>'
    await store.loadSettings()
    expect(store.error).toBeNull()
    expect(store.signatures).toEqual([])
    expect(store.rules).toHaveLength(2)
    expect(console.warn).toHaveBeenCalledWith('[Settings] Failed to load rules:', 'no rules here')
    expect(console.warn).toHaveBeenCalledWith('[Settings] Failed to load ACL:', 'no acl here')
  })

  it('a failed read sets the error and ends the loading', async () => {
    const server = settingsServer()
    server.refuse.set('prefsRead', 'server busy')
    const store = useSettingsStore()
    await store.loadSettings()
    expect([store.error, store.loading, store.prefs]).toEqual(['server busy', false, null])
  })
})

describe('signatures', () => {
  it('go as one preference of escaped JSON', async () => {
    const { server, store } = await loaded()
    const list = [{ name: 'A & B', text: '<p>Hi "you"</p>' }]
    expect(await store.saveSignatures(list)).toBe(true)
    const [request] = sentOf(server, 'prefsStore')
    expect(request?.body).toBe(
      '<ZelvoSignatures>[{&quot;name&quot;:&quot;A &amp; B&quot;,&quot;text&quot;:&quot;&lt;p&gt;Hi \\&quot;you\\&quot;&lt;/p&gt;&quot;}]</ZelvoSignatures>',
    )
    expect(store.signatures).toEqual(list)
  })
})

describe('password change', () => {
  it('keeps the new password where the password mode keeps it', async () => {
    const desktop = installFakeHost()
    localStorage.setItem(
      'zelvo-desktop-credentials',
      JSON.stringify({ server: 'http://server.test', username: 'alice' }),
    )
    const { server, store } = await loaded()
    resetHost(() => Promise.resolve(null))
    expect(await store.changePassword('old-pw', 'new-pw')).toEqual({ success: true })
    expect(sentOf(server, 'passwordModify')[0]?.attrs).toEqual({
      oldPassword: 'old-pw',
      newPassword: 'new-pw',
    })
    await vi.waitFor(() =>
      expect(callsOf('store_credential').map((c) => c.args)).toEqual([
        { key: 'zelvo-password', value: 'new-pw' },
      ]),
    )
    server.refuse.set('passwordModify', 'incorrect password')
    expect(await store.changePassword('bad', 'other')).toEqual({
      success: false,
      error: 'incorrect password',
    })
    expect(callsOf('store_credential')).toHaveLength(1)
    desktop.uninstall()
    localStorage.clear()
  })
})
