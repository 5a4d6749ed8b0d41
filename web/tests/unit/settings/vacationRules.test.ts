import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fakeInvoke, resetHost, signedIn } from '../protocol/fakeHost'
import { sentOf, settingsServer } from './fakeServer'

vi.mock('@/engine/facade', () => import('../protocol/fakeEngine'))
vi.mock('@/bridge/native', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/bridge/native')>()),
  invoke: fakeInvoke,
}))

const { initVEXMOClient } = await import('@/protocol/client')
const { clearPrefsCache } = await import('@/services/prefs/serverPrefs')
const { useSettingsStore } = await import('@/stores/settings')
const { dayBefore } = await import('@/services/settings/vacation')

const HUMAN = '<condition opCode="Human Generated" operator="---"></condition>'
const NOT_REPLIED = '<condition opCode="From" operator="not in">#RepliedAddresses</condition>'
const REMEMBER = `<action opCode="Remember 'From' in">RepliedAddresses</action>`

const originalZone = process.env.TZ

beforeEach(() => {
  setActivePinia(createPinia())
  resetHost()
  clearPrefsCache()
  signedIn(initVEXMOClient({ baseUrl: 'http://server.test' }))
  vi.spyOn(console, 'log').mockImplementation(() => undefined)
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
})
afterEach(() => {
  process.env.TZ = originalZone
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

async function loaded() {
  const server = settingsServer()
  const store = useSettingsStore()
  await store.loadSettings()
  server.sent.length = 0
  return { server, store }
}

const ruleWrites = (server: ReturnType<typeof settingsServer>) =>
  server.sent
    .filter((r) => r.op === 'ruleSet' || r.op === 'ruleRemove')
    .map((r) => ({ op: r.op, ...r.attrs, body: r.body }))

describe('the day before the vacation starts', () => {
  it.each([
    ['2026-05-10', '20260509'],
    ['2026-03-01', '20260228'],
    ['2024-03-01', '20240229'],
    ['2027-01-01', '20261231'],
    ['2026-3-29', '20260328'],
  ])('%s gives %s in every time zone', (start, expected) => {
    for (const zone of ['Pacific/Auckland', 'America/Los_Angeles', 'UTC']) {
      process.env.TZ = zone
      expect(dayBefore(start)).toBe(expected)
    }
  })
})

describe('setVacation', () => {
  it('replies once per sender; the notification forward is a rule of its own', async () => {
    const { server, store } = await loaded()
    process.env.TZ = 'Pacific/Kiritimati'
    const ok = await store.setVacation(true, 'Away <until> "May"', {
      startDate: '2026-05-10',
      endDate: '2026-05-24',
      notifyEnabled: true,
      notifyAddresses: 'boss@test, deputy@test',
    })
    expect(ok).toBe(true)
    const dates =
      '<condition opCode="Current Date" operator="greater than">20260509</condition>' +
      '<condition opCode="Current Date" operator="less than">20260524</condition>'
    expect(ruleWrites(server)).toEqual([
      {
        op: 'ruleSet',
        type: 'mailIn',
        name: '#Vacation',
        priority: '2',
        body:
          '<comment>Vacation auto-reply</comment>' +
          dates +
          HUMAN +
          NOT_REPLIED +
          '<action opCode="Reply with">Away &lt;until&gt; &quot;May&quot;</action>' +
          REMEMBER,
      },
      {
        op: 'ruleSet',
        type: 'mailIn',
        name: '#VacationNotify',
        priority: '2',
        body:
          '<comment>Vacation notification</comment>' +
          dates +
          HUMAN +
          '<action opCode="Forward to">boss@test, deputy@test</action>',
      },
    ])
    expect(store.prefs).toMatchObject({
      FakeVacationMessage: 'YES',
      VacationMessageText: 'Away <until> "May"',
      vacation_starts: '2026-05-10',
      vacation_ends: '2026-05-24',
      FakeVacationNotify: 'YES',
      VacationNotifyText: 'boss@test, deputy@test',
    })
  })

  it.each([
    { name: 'notification off', notifyEnabled: false, notifyAddresses: 'boss@test' },
    { name: 'notification without addresses', notifyEnabled: true, notifyAddresses: '  ' },
  ])(
    '$name: the reply alone, the notification rule removed even when it never existed',
    async (options) => {
      const { server, store } = await loaded()
      server.refuse.set('ruleRemove', 'no such rule')
      expect(await store.setVacation(true, 'Away', options)).toBe(true)
      expect(ruleWrites(server)).toEqual([
        {
          op: 'ruleSet',
          type: 'mailIn',
          name: '#Vacation',
          priority: '2',
          body:
            '<comment>Vacation auto-reply</comment>' +
            HUMAN +
            NOT_REPLIED +
            '<action opCode="Reply with">Away</action>' +
            REMEMBER,
        },
        { op: 'ruleRemove', type: 'mailIn', name: '#VacationNotify', body: '' },
      ])
      expect(store.error).toBeNull()
    },
  )

  it('switching off keeps the rule without acting and removes the notification rule', async () => {
    const { server, store } = await loaded()
    expect(await store.setVacation(false, 'Away')).toBe(true)
    expect(ruleWrites(server)).toEqual([
      { op: 'ruleSet', type: 'mailIn', name: '#Vacation', priority: '0', body: '' },
      { op: 'ruleRemove', type: 'mailIn', name: '#VacationNotify', body: '' },
    ])
    expect(store.prefs?.FakeVacationMessage).toBe('NO')
  })

  it('a refused rule fails with its text', async () => {
    const { server, store } = await loaded()
    server.refuse.set('ruleSet', 'bad condition')
    expect(await store.setVacation(true, 'Away', { startDate: '2026-05-10' })).toBe(false)
    expect(store.error).toBe('bad condition')
    expect(store.prefs?.FakeVacationMessage).toBeUndefined()
  })
})

describe('setForwarding', () => {
  it.each([
    {
      name: 'keep a copy, people only',
      settings: { enabled: true, redirectTo: ' fwd@test ', keepCopy: true, humanOnly: true },
      write: {
        op: 'ruleSet',
        type: 'mailIn',
        name: '#Redirect',
        priority: '1',
        body:
          '<comment>Forward incoming mail</comment>' +
          HUMAN +
          '<action opCode="Forward to">fwd@test</action>',
      },
      mirrored: { redirectAll: 'YES', keepACopy: 'YES', isHuman: 'YES' },
    },
    {
      name: 'without a copy the original is discarded',
      settings: { enabled: true, redirectTo: 'a&b@test', keepCopy: false, humanOnly: false },
      write: {
        op: 'ruleSet',
        type: 'mailIn',
        name: '#Redirect',
        priority: '1',
        body:
          '<comment>Forward incoming mail</comment>' +
          '<action opCode="Forward to">a&amp;b@test</action>' +
          '<action opCode="Discard">---</action>',
      },
      mirrored: { redirectAll: 'YES', keepACopy: 'NO', isHuman: 'NO' },
    },
    {
      name: 'off removes the rule',
      settings: { enabled: false, redirectTo: 'fwd@test', keepCopy: true, humanOnly: false },
      write: { op: 'ruleRemove', type: 'mailIn', name: '#Redirect', body: '' },
      mirrored: { redirectAll: 'NO', RedirectTo: 'fwd@test' },
    },
    {
      name: 'on without an address removes the rule',
      settings: { enabled: true, redirectTo: '', keepCopy: true, humanOnly: false },
      write: { op: 'ruleRemove', type: 'mailIn', name: '#Redirect', body: '' },
      mirrored: { redirectAll: 'YES' },
    },
  ])('$name', async ({ settings, write, mirrored }) => {
    const { server, store } = await loaded()
    server.refuse.set('ruleRemove', 'no such rule')
    expect(await store.setForwarding(settings)).toBe(true)
    expect(ruleWrites(server)).toEqual([write])
    expect(store.prefs).toMatchObject(mirrored)
    expect(sentOf(server, 'prefsStore')).toEqual([])
  })
})
