import { describe, expect, it } from 'vitest'
import { decodeImapUtf7 } from '@/services/notify/imapUtf7'
import { accentColour, accentIndex, accountBadgeClass } from '@/services/notify/accent'

describe('IMAP mailbox names', () => {
  it.each([
    ['Entw&APw-rfe', 'Entwürfe'],
    ['&-', '&'],
    ['&A!-', '&A!-'],
    ['Caf&AOk- &- Bar', 'Café & Bar'],
    ['&ZeVnLIqe-', '日本語'],
    ['&2D3eAA-', '😀'],
    ['plain', 'plain'],
  ])('%s reads as %s', (raw, name) => {
    expect(decodeImapUtf7(raw)).toBe(name)
  })
})

describe('account accent', () => {
  // The same hash in exact integer arithmetic, cut to a signed 32-bit value at each step.
  function reference(id: string): number {
    let h = 0n
    for (const c of id) h = BigInt.asIntN(32, 31n * h + BigInt(c.charCodeAt(0)))
    return Number((h < 0n ? -h : h) % 10n)
  }

  it.each(['a', 'acc1', 'zzzzzzzz', 'a-very-long-account-identifier@example.org', ''])(
    '%s picks the colour and badge of its wrapped hash',
    (id) => {
      expect(accentIndex(id)).toBe(reference(id))
    },
  )

  it('"a" (97) picks the eighth colour and badge', () => {
    expect(accentColour('a')).toBe('236, 72, 153')
    expect(accountBadgeClass('a')).toBe('bg-pink-500')
  })
})
