import { describe, expect, it } from 'vitest'
import {
  parseMailbox,
  recipientChips,
  replyAllCc,
  replyToChip,
  splitRecipientText,
} from '@/services/compose/recipients'

describe('parseMailbox', () => {
  it.each([
    ['bob@example.org', { name: '', email: 'bob@example.org' }],
    ['Bob <bob@example.org>', { name: 'Bob', email: 'bob@example.org' }],
    ['"Smith, Bob" <bob@example.org>', { name: 'Smith, Bob', email: 'bob@example.org' }],
    ['a@b.example <bob@example.org>', { name: '', email: 'bob@example.org' }],
    ['not an address', null],
    ['bob @example.org', null],
  ])('%j', (text, expected) => expect(parseMailbox(text)).toEqual(expected))
})

describe('recipientChips', () => {
  it('keeps the first of each address, in order, without the own address', () => {
    const chips = recipientChips(
      [
        'Bob <bob@example.org>, me@example.org',
        'BOB@example.org; "Doe, Jane" <jane@example.org>',
        'x',
      ],
      'Me@Example.org',
    )
    expect(chips).toEqual(['Bob <bob@example.org>', 'Doe, Jane <jane@example.org>'])
  })
  it('splits outside quotes and brackets only', () => {
    expect(splitRecipientText('"A, B" <a@x.example>; c@x.example\nd@x.example')).toEqual([
      '"A, B" <a@x.example>',
      'c@x.example',
      'd@x.example',
    ])
  })
})

describe('reply recipients', () => {
  it('quotes a sender name holding a comma', () => {
    expect(replyToChip('Smith, Bob <bob@example.org>')).toBe('"Smith, Bob" <bob@example.org>')
    expect(replyToChip('Bob <bob@example.org>')).toBe('Bob <bob@example.org>')
  })
  it('leaves out the addresses holding the account name', () => {
    expect(
      replyAllCc(['alice@example.org, carol@example.org'], ['Dave <dave@example.org>'], 'alice'),
    ).toEqual(['carol@example.org', 'Dave <dave@example.org>'])
    expect(replyAllCc(['alice@example.org'], [], '')).toEqual(['alice@example.org'])
  })
})
