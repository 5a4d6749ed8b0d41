import { describe, expect, it } from 'vitest'
import { hourLabel, TIME_ZONES, workingHourChoices } from '@/services/settings/choices'
import { passwordProblem } from '@/services/settings/password'
import { parseWorkDays, workDaysBody } from '@/services/settings/workDays'
import {
  base32Decode,
  base32Encode,
  secretBytesOfBase64,
  totpCode,
  verifyTotp,
} from '@/services/settings/totp'

describe('work days', () => {
  it.each([
    { stored: undefined, days: ['Mon', 'Tue', 'Wed', 'Thu', 'Fri'] },
    { stored: 'Sun, Mon Wed,,Fri', days: ['Mon', 'Wed', 'Fri', 'Sun'] },
    { stored: 'mon,Holiday', days: [] },
    { stored: '', days: [] },
    { stored: { day: ['Sat', 'Tue'] }, days: ['Tue', 'Sat'] },
    {
      stored: { _children: [{ _tagName: 'day', _text: 'Thu' }] } as Record<string, unknown>,
      days: ['Thu'],
    },
  ])('$stored reads as $days', ({ stored, days }) => {
    expect(parseWorkDays(stored)).toEqual(days)
  })

  it.each([
    { days: ['Sun', 'Mon'] as const, body: '<WorkDays><day>Mon</day><day>Sun</day></WorkDays>' },
    { days: [] as const, body: '<WorkDays/>' },
  ])('$days is written as $body', ({ days, body }) => {
    expect(workDaysBody(days)).toBe(body)
  })
})

describe('working-hour choices', () => {
  it.each([
    [0, '12:00 AM'],
    [1800, '12:30 AM'],
    [32400, '9:00 AM'],
    [43200, '12:00 PM'],
    [46800, '1:00 PM'],
    [64800, '6:00 PM'],
    [84600, '11:30 PM'],
  ])('%i reads %s', (seconds, label) => {
    expect(hourLabel(seconds)).toBe(label)
  })

  it('offers 48 half hours and 23 zones besides the system default', () => {
    const choices = workingHourChoices()
    expect(choices).toHaveLength(48)
    expect(choices.at(-1)).toEqual({ value: '84600', label: '11:30 PM' })
    expect(TIME_ZONES).toHaveLength(23)
  })
})

describe('password form checks', () => {
  it.each([
    ['', '', 'x', 'settings.currentPasswordRequired'],
    ['old', '', '', 'settings.newPasswordRequired'],
    ['old', 'abcd', 'abce', 'settings.passwordsDoNotMatch'],
    ['old', 'abc', 'abc', 'settings.passwordMinLength'],
    ['old', 'abc', 'abd', 'settings.passwordsDoNotMatch'],
    ['old', 'abcd', 'abcd', null],
  ])('current %j, new %j, confirm %j → %s', (current, next, confirm, problem) => {
    expect(passwordProblem(current, next, confirm)).toBe(problem)
  })
})

describe('one-time codes', () => {
  const RFC_SECRET = new TextEncoder().encode('12345678901234567890')
  const RFC_BASE32 = 'GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ'

  it('base32 of the reference secret, and back through blanks, lower case and padding', () => {
    expect(base32Encode(RFC_SECRET)).toBe(RFC_BASE32)
    expect(base32Decode('gezd gnbv gy3t qojq gezd gnbv gy3t qojq====')).toEqual(RFC_SECRET)
    expect(base32Decode('GEZD!GNBV-GY3TQOJQGEZDGNBVGY3TQOJQ')).toEqual(RFC_SECRET)
    expect(base32Encode(new Uint8Array([0xff]))).toBe('74')
    expect(base32Decode('74')).toEqual(new Uint8Array([0xff]))
  })

  it.each([
    [59, '287082'],
    [1111111109, '081804'],
    [1111111111, '050471'],
    [1234567890, '005924'],
    [2000000000, '279037'],
    [20000000000, '353130'],
  ])('the RFC 6238 vector at %i s gives %s', async (seconds, code) => {
    expect(await totpCode(RFC_SECRET, Math.floor(seconds / 30))).toBe(code)
  })

  it('accepts the step on either side and refuses two steps off', async () => {
    const now = 1_234_567_890_000
    const step = Math.floor(now / 30000)
    const codeAt = (offset: number) => totpCode(RFC_SECRET, step + offset)
    const cases: [number, boolean][] = [
      [-2, false],
      [-1, true],
      [0, true],
      [1, true],
      [2, false],
    ]
    for (const [offset, accepted] of cases) {
      const code = await codeAt(offset)
      expect([offset, await verifyTotp(RFC_BASE32, ` ${code} `, now)]).toEqual([offset, accepted])
    }
  })

  it('a secret with bytes of 0x80 and above keeps its bytes', async () => {
    const raw = new Uint8Array([0xc3, 0x28, 0x80, 0xff, 0x41, 0x00, 0xe9])
    const base64 = btoa(String.fromCharCode(...raw))
    const bytes = secretBytesOfBase64(base64)
    expect(bytes).toEqual(raw)
    const now = 1_700_000_000_000
    const code = await totpCode(raw, Math.floor(now / 30000))
    expect(await verifyTotp(base32Encode(bytes), code, now)).toBe(true)
  })
})

describe('account payloads', () => {
  it('adding sends the thirteen fields, ports as numbers or an empty text', async () => {
    const { addAccountConfig, newAccountForm } = await import('@/services/settings/accountForm')
    const form = { ...newAccountForm(), name: 'Work', imap_port: ' ', smtp_port: '465' }
    const config = addAccountConfig(form)
    expect(Object.keys(config)).toHaveLength(13)
    expect(config).toMatchObject({ name: 'Work', imap_port: '', smtp_port: 465 })
    expect(addAccountConfig(newAccountForm())).toMatchObject({ imap_port: 993, smtp_port: 587 })
  })

  it('saving keeps every field of the listed account', async () => {
    const { editedAccountConfig } = await import('@/services/settings/accountForm')
    const listed = {
      id: 'a1',
      name: 'Work',
      account_type: 'standard',
      email: 'w@test',
      imap_host: 'imap.test',
      imap_port: '1143',
      imap_tls: false,
      vexmo_url: null,
      oauth2_refresh_token: 'r',
    }
    expect(editedAccountConfig(listed)).toEqual({ ...listed, imap_port: 1143 })
  })
})
