// The rules of a poll: the best slot, slot ends, durations, ids and passwords, and the file's
// encoding.
import { describe, expect, it } from 'vitest'
import { decodePoll, encodePoll } from '@/services/polls/pollFile'
import {
  bestSlot,
  durationLabel,
  endTimeOf,
  isInternalAddress,
  isUser,
  newAccessPwd,
  newPollId,
  newSlotId,
} from '@/services/polls/pollModel'
import type { Poll, PollParticipant, Vote } from '@/services/polls/types'

const slots = ['a', 'b', 'c'].map((id) => ({
  id,
  date: '2027-01-04',
  time: '09:00',
  endTime: '10:00',
}))

const person = (
  email: string,
  type: 'mandatory' | 'optional',
  votes: Record<string, Vote>,
): PollParticipant => ({ email, name: '', type, internal: true, votes, responded: true })

describe('best slot', () => {
  it.each([
    [
      'only slots every mandatory participant can make; optional votes do not override',
      [
        person('m1', 'mandatory', { a: 'preferred', b: 'available' }),
        person('m2', 'mandatory', { a: 'unavailable', b: 'available' }),
        person('o', 'optional', { a: 'preferred', b: 'unavailable' }),
      ],
      'b',
    ],
    [
      'the first of equal scores',
      [
        person('m', 'mandatory', { a: 'unavailable', b: 'preferred', c: 'available' }),
        person('o', 'optional', { a: 'preferred', b: 'available', c: 'preferred' }),
      ],
      'b',
    ],
    [
      '3 for preferred, 1 for available',
      [
        person('m', 'mandatory', { a: 'available', b: 'available', c: 'preferred' }),
        person('o1', 'optional', { a: 'available', b: 'available' }),
        person('o2', 'optional', { a: 'available', b: 'available' }),
      ],
      'a',
    ],
    [
      'none when a mandatory participant has not voted',
      [person('m1', 'mandatory', { a: 'preferred' }), person('m2', 'mandatory', {})],
      null,
    ],
  ])('%s', (_case, participants, expected) => {
    expect(bestSlot({ slots, participants })?.id ?? null).toBe(expected)
  })
})

describe('times and names', () => {
  it.each([
    ['09:00', 60, '10:00'],
    ['23:30', 60, '00:30'],
    ['22:45', 240, '02:45'],
    ['00:00', 15, '00:15'],
  ])('%s + %i min ends at %s', (time, minutes, end) => {
    expect(endTimeOf(time, minutes)).toBe(end)
  })

  it.each([
    [15, '15 min'],
    [45, '45 min'],
    [60, '1h'],
    [90, '1h 30min'],
    [240, '4h'],
  ])('%i minutes read "%s"', (minutes, label) => {
    expect(durationLabel(minutes)).toBe(label)
  })

  it('makes ids and access passwords of the stated forms', () => {
    expect(newPollId(1_700_000_000_000)).toMatch(/^poll-loyw3v28-[0-9a-z]{6}$/)
    expect(newSlotId(1_700_000_000_000)).toMatch(/^s-loyw3v28-[0-9a-z]{4}$/)
    const passwords = new Set(Array.from({ length: 50 }, newAccessPwd))
    expect(passwords.size).toBe(50)
    for (const p of passwords) expect(p).toMatch(/^[A-Za-z0-9]{12}$/)
  })

  it.each([
    ['bob@example.test', 'example.test', true],
    ['Bob@Example.Test', 'example.test', true],
    ['bob@example.test.evil', 'example.test', false],
    ['carol@partner.example', 'example.test', false],
  ])('%s is internal to %s: %s', (address, domain, internal) => {
    expect(isInternalAddress(address, domain)).toBe(internal)
  })

  it.each([
    ['alice@example.test', 'alice', true],
    ['alice@example.test', 'alice@example.test', true],
    ['alice@example.test', 'al', false],
    ['alice@other.test', 'alice@example.test', false],
  ])('row %s belongs to user %s: %s', (email, user, mine) => {
    expect(isUser(email, user)).toBe(mine)
  })
})

describe('poll file', () => {
  const poll: Poll = {
    id: 'poll-x',
    title: 'Übung «Q1» & <plan>',
    description: '',
    location: 'Café',
    duration: 60,
    slots: [slots[0]!],
    participants: [person('alice@example.test', 'mandatory', { a: 'preferred' })],
    organizer: 'alice@example.test',
    organizerName: 'Alice',
    status: 'open',
    resolvedSlotId: null,
    created: '2027-01-01T00:00:00.000Z',
    deadline: null,
    accessPwd: 'Zq7mK2pX9aLw',
  }

  it('writes base64 of the UTF-8 JSON with the keys in order and reads it back', () => {
    const body = encodePoll({ ...poll, extra: 1 } as Poll)
    const text = /^<base64>([A-Za-z0-9+/=]+)<\/base64>$/.exec(body)![1]!
    const json = Buffer.from(text, 'base64').toString('utf8')
    expect(Object.keys(JSON.parse(json))).toEqual(Object.keys(poll))
    const read = decodePoll([
      { _tagName: 'fileRead', _children: [{ _tagName: 'base64', _text: text }] },
    ])
    expect(read).toEqual(poll)
  })

  it.each([
    ['plain JSON text', [{ _tagName: 'fileRead', _text: JSON.stringify(poll) }], true],
    ['no JSON', [{ _tagName: 'fileRead', _text: 'not json' }], false],
    ['JSON that is no poll', [{ _tagName: 'fileRead', _text: '{"id":1}' }], false],
    ['an empty answer', [], false],
  ])('reads %s', (_case, answer, readable) => {
    expect(decodePoll(answer) !== null).toBe(readable)
  })
})
