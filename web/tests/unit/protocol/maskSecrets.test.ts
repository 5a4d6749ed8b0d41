import { describe, expect, it } from 'vitest'
import { maskSecrets } from '@/protocol/maskSecrets'
import { maskTrace } from '@/protocol/debugTrace'

describe('masking secrets in shown and logged texts', () => {
  it.each([
    {
      text: 'error sending request for url (https://h/VEXMOLogin/?userName=a&password=p%26ss&version=6.1)',
      masked:
        'error sending request for url (https://h/VEXMOLogin/?userName=a&password=***&version=6.1)',
    },
    {
      text: 'error sending request for url (https://h/Session/0a1b2c/?ackSeq=3&maxWait=20)',
      masked: 'error sending request for url (https://h/Session/***/?ackSeq=3&maxWait=20)',
    },
    { text: 'https://h/x?secret=ABC&code=123456', masked: 'https://h/x?secret=***&code=***' },
    { text: 'Invalid user name or password', masked: 'Invalid user name or password' },
  ])('$masked', ({ text, masked }) => {
    expect(maskSecrets(text)).toBe(masked)
  })

  it('masks given literal values and the trace masks attribute values and codes', () => {
    expect(maskSecrets('login as alice with hunter22', ['hunter22'])).toBe(
      'login as alice with ***',
    )
    expect(
      maskTrace(
        '<VEXMO><totpSetSecret secret="JBSW" code="123456" id="req_3"/><x2AuthComplete id="req_4">654321</x2AuthComplete></VEXMO>',
      ),
    ).toBe(
      '<VEXMO><totpSetSecret secret="***" code="***" id="req_3"/><x2AuthComplete id="req_4">***</x2AuthComplete></VEXMO>',
    )
  })
})
