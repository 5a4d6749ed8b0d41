// The demo's settings for alice: a preference for every tab, two signatures, a vacation running
// from yesterday for two weeks, bob as her delegate, bob as a grantor she may send as, and a
// recovery address. Her certificate is the one every start makes.
import { esc } from '../src/xml.mjs'
import { accountOf } from './state.mjs'
import { applyPreset } from './presetPrefs.mjs'
import { updateSendAs } from './accessRights.mjs'

const SIGNATURES = [
  {
    name: 'Work',
    text: '<p><strong>Alice Adams</strong><br>Planning · Example Test<br><a href="https://example.test" target="_blank" rel="noopener noreferrer">example.test</a></p>',
  },
  { name: 'Short', text: '<p>— Alice</p>' },
]

const VACATION_TEXT = 'I am away until the end of next week and will answer when I am back.'

function dayText(ms, sep) {
  const d = new Date(ms)
  const p = (n) => String(n).padStart(2, '0')
  return [d.getFullYear(), p(d.getMonth() + 1), p(d.getDate())].join(sep)
}

export function seedSettingsDemo(world) {
  const alice = world.users.get('alice')
  const bob = world.users.get('bob')
  applyPreset(alice)
  const now = Date.now()
  const day = 86400000
  const prefs = {
    ZelvoSignatures: esc(JSON.stringify(SIGNATURES)),
    FakeVacationMessage: 'YES',
    VacationMessageText: esc(VACATION_TEXT),
    FakeStartDate: 'YES',
    vacation_starts: dayText(now - day, '-'),
    FakeEndDate: 'YES',
    vacation_ends: dayText(now + 13 * day, '-'),
    FakeVacationNotify: 'NO',
    redirectAll: 'NO',
    RecoverPassword: 'alice.private@example.org',
    // the mail list in its usual order, newest first, rather than the preset's other column
    SortCol: 'Date',
  }
  for (const [k, v] of Object.entries(prefs)) alice.prefs.set(k, v)
  const account = accountOf(world, alice)
  account.rules.push({
    name: '#Vacation',
    priority: 2,
    comment: 'Vacation auto-reply',
    conditions: [
      { opCode: 'Current Date', operator: 'greater than', value: dayText(now - 2 * day, '') },
      { opCode: 'Current Date', operator: 'less than', value: dayText(now + 13 * day, '') },
      { opCode: 'Human Generated', operator: '---', value: '' },
      { opCode: 'From', operator: 'not in', value: '#RepliedAddresses' },
    ],
    actions: [
      { opCode: 'Reply with', value: VACATION_TEXT },
      { opCode: "Remember 'From' in", value: 'RepliedAddresses' },
    ],
  })
  account.acl.push({ pattern: 'bob', rights: 'xj' })
  updateSendAs(world, bob, 'alice')
}
