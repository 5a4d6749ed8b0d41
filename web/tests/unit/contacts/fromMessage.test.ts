import { describe, expect, it } from 'vitest'
import { contactFromAddress, phonesOf, signatureOf } from '@/services/contacts/fromMessage'
import { serializeVCardToXML, withCertificate } from '@/services/contacts/vcardWrite'

const MAIL = [
  'Hello,',
  'the meeting moved to 12.03.2026 at 10:30, call 0800 1234 for the line.',
  '',
  '-- ',
  'Anna Maria Berg',
  'Tel: +49 (30) 123 456-78',
  'Mobil 0170/9876543',
  'Web: www.berg.example.',
].join('\r\n')

describe('a contact from an address of a message', () => {
  it('splits the name at the first blank and reads the signature after "-- "', () => {
    expect(contactFromAddress('"Anna Maria Berg"', ' anna@berg.example ', MAIL)).toEqual({
      displayName: 'Anna Maria Berg',
      firstName: 'Anna',
      lastName: 'Maria Berg',
      emails: [{ type: 'work', value: 'anna@berg.example' }],
      phones: [
        { type: 'work', value: '+49 (30) 123 456-78' },
        { type: 'work', value: '0170/9876543' },
      ],
      website: 'https://www.berg.example',
    })
  })

  it.each([
    ['a one-word name', 'Anna', { firstName: 'Anna', lastName: undefined }],
    ['no name', '', { displayName: undefined, firstName: undefined }],
  ])('takes %s as it is', (_, name, want) => {
    expect(contactFromAddress(name, 'a@b.example')).toMatchObject(want)
  })

  it('without a signature mark reads the last lines, leaving dates out', () => {
    const text = ['x', ...Array(20).fill('body'), 'Call +1 555 0100 200', 'Sent 2026-03-12'].join(
      '\n',
    )
    expect(signatureOf(text).split('\n')).toHaveLength(12)
    expect(phonesOf(signatureOf(text))).toEqual(['+1 555 0100 200'])
  })
})

describe('a certificate written to a stored card', () => {
  it('replaces the KEY and keeps every other child', () => {
    const raw = {
      _tagName: 'vCard',
      _children: [
        { _tagName: 'UID', _text: 'u-1' },
        { _tagName: 'KEY', _children: [{ _tagName: 'BINVAL', _text: 'OLD' }] },
        { _tagName: 'X-CUSTOM', _children: [{ _tagName: 'VALUE', _text: 'kept' }] },
      ],
    }
    expect(serializeVCardToXML(withCertificate(raw, 'NEW'))).toBe(
      '<vCard><UID>u-1</UID><X-CUSTOM><VALUE>kept</VALUE></X-CUSTOM>' +
        '<KEY><X509/><BINVAL>NEW</BINVAL></KEY></vCard>',
    )
  })
})
