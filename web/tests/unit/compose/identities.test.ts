import { beforeEach, describe, expect, it, vi } from 'vitest'
import { sendAsIdentities } from '@/services/compose/sendAs'
import { getSignatures } from '@/services/compose/signatures'
import { clearPrefsCache, updateCachedPref } from '@/services/prefs/serverPrefs'
import { directoryFilter } from '@/services/recipients/load'

const prefs = (values: Record<string, string>) => {
  for (const [k, v] of Object.entries(values)) updateCachedPref(k, v)
}

beforeEach(() => clearPrefsCache())

describe('send-as identities', () => {
  it('drops the disabled ones and gives the own-sent ones no sent folder', () => {
    prefs({
      ZelvoSendAsGrantors: JSON.stringify([
        { email: 'team@example.org', realName: 'Team', sentBox: 'Sent' },
        { email: 'Sales@example.org', realName: 'Sales', sentBox: 'Sent Items' },
        { email: 'old@example.org', realName: 'Old', sentBox: 'Sent' },
        { email: 'not-an-address', realName: 'X', sentBox: 'Sent' },
      ]),
      ZelvoSendAsDisabled: 'OLD@example.org',
      ZelvoSendAsUseOwnSent: ' sales@example.org ,',
    })
    expect(sendAsIdentities()).toEqual([
      { email: 'team@example.org', realName: 'Team', sentBox: 'Sent' },
      { email: 'Sales@example.org', realName: 'Sales', sentBox: '' },
    ])
  })
  it.each(['', 'not json', '{"email":"a@b.c"}'])('%j gives none', (value) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    prefs({ ZelvoSendAsGrantors: value })
    expect(sendAsIdentities()).toEqual([])
  })
})

describe('signatures', () => {
  it('puts the default first: the HTML one, else the text one with line breaks', () => {
    prefs({
      Signature: 'Alice <A>\nExample',
      ZelvoSignatures: JSON.stringify([{ name: 'Short', text: '<p>A.</p>' }, { name: 'Empty' }]),
    })
    expect(getSignatures()).toEqual([
      { name: 'Default', html: 'Alice &lt;A&gt;<br>Example' },
      { name: 'Short', html: '<p>A.</p>' },
    ])
    prefs({ HTMLSignature: '<b>Alice</b>' })
    expect(getSignatures()[0]).toEqual({ name: 'Default', html: '<b>Alice</b>' })
  })
  it('ignores named signatures that do not parse', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    prefs({ ZelvoSignatures: '[{' })
    expect(getSignatures()).toEqual([])
    expect(warn).toHaveBeenCalled()
  })
})

describe('directory filter', () => {
  it.each([
    ['ann', '(|(cn=*ann*)(mail=*ann*))'],
    ['a(b)*c\\', '(|(cn=*a\\(b\\)\\*c\\\\*)(mail=*a\\(b\\)\\*c\\\\*))'],
    ['(mail=x*)', '(mail=x*)'],
    ['', ''],
  ])('%j becomes %j', (text, filter) => expect(directoryFilter(text)).toBe(filter))
})
