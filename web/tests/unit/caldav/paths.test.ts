import { describe, expect, it } from 'vitest'
import {
  caldavPath,
  carddavPath,
  encodeBookId,
  findBook,
  parseCaldavPath,
  parseCarddavPath,
} from '@/services/caldav/paths'

describe('calendar paths', () => {
  it.each([
    ['__caldav__/acc-1/cal', { accountId: 'acc-1', calendarId: 'cal' }],
    [
      '__caldav__/acc-1/https://dav.example/u/alice/calendar/',
      { accountId: 'acc-1', calendarId: 'https://dav.example/u/alice/calendar/' },
    ],
    ['__caldav__/acc/a/b/c', { accountId: 'acc', calendarId: 'a/b/c' }],
    ['__caldav__/acc', null],
    ['__caldav__//cal', null],
    ['__caldav__/acc/', null],
    ['__carddav__/acc/cal', null],
    ['Calendar', null],
  ])('%s splits at the first "/" after the account', (path, parts) => {
    expect(parseCaldavPath(path)).toEqual(parts)
  })

  it('builds the path that splits back into the same ids', () => {
    const id = 'https://dav.example/cal/ä b/'
    expect(parseCaldavPath(caldavPath('x', id))).toEqual({ accountId: 'x', calendarId: id })
  })
})

describe('address-book paths', () => {
  // "https://dav.example/Bücher/~?>" has bytes whose base64 holds "+", "/" and "=" padding
  const bookId = 'https://dav.example/Bücher/~?>'

  it('carries the book id as base64url without padding', () => {
    const encoded = encodeBookId(bookId)
    expect(encoded).not.toMatch(/[+/=]/)
    expect(encoded).toMatch(/[-_]/)
    const standard = btoa(String.fromCharCode(...new TextEncoder().encode(bookId)))
    expect(encoded).toBe(standard.replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, ''))
  })

  it('finds the book again by comparing encodings', () => {
    const books = [
      { id: 'https://dav.example/other/', name: 'Other' },
      { id: bookId, name: 'Bücher' },
    ]
    const parsed = parseCarddavPath(carddavPath('acc-1', bookId))
    expect(parsed).toEqual({ accountId: 'acc-1', encodedBookId: encodeBookId(bookId) })
    expect(findBook(books, parsed!.encodedBookId)?.name).toBe('Bücher')
    expect(findBook(books, encodeBookId('https://dav.example/gone/'))).toBeNull()
    expect(parseCarddavPath('__caldav__/acc/x')).toBeNull()
  })
})
