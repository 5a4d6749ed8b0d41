import { describe, expect, it } from 'vitest'
import { decodeQuotedPrintable, encodeQuotedPrintable } from '@/services/mail/quotedPrintable'

const lines = (text: string) => text.split('=\r\n')

describe('quoted-printable', () => {
  it('breaks a 200-character line after 75 and 150 encoded characters', () => {
    const out = encodeQuotedPrintable('a'.repeat(200))
    expect(lines(out).map((l) => l.length)).toEqual([75, 75, 50])
  })

  it.each([
    ['é', '=C3=A9'],
    ['a=b', 'a=3Db'],
    ['tab\tand\r\nline', 'tab\tand\r\nline'],
    ['€', '=E2=82=AC'],
  ])('encodes %j as %j', (text, encoded) => {
    expect(encodeQuotedPrintable(text)).toBe(encoded)
  })

  it('never splits an =XX group at a soft break, and decodes back', () => {
    const text = `${'x'.repeat(73)}${'é'.repeat(40)}`
    const out = encodeQuotedPrintable(text)
    for (const line of lines(out)) {
      expect(line.length).toBeLessThanOrEqual(75)
      expect(line).toMatch(/^([^=]|=[0-9A-F]{2})*$/)
    }
    expect(new TextDecoder().decode(decodeQuotedPrintable(out))).toBe(text)
  })

  it('starts counting again after a hard line break', () => {
    const out = encodeQuotedPrintable(`${'a'.repeat(70)}\n${'b'.repeat(70)}`)
    expect(out).not.toContain('=\r\n')
  })
})
