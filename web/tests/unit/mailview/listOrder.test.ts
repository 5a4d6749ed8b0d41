import { describe, expect, it } from 'vitest'
import type { MailMessage } from '@/services/mail/types'
import { dateText, nextLayout, sizeText, sortMessages } from '@/views/mail/listOrder'
import { markReadDelayMs } from '@/views/mail/markRead'
import { messageBodyHtml, resolveCids } from '@/views/mail/messageHtml'
import { dateLocale } from '@/texts/dateFormats'
import { setLocale } from '@/texts/i18n'

const msg = (uid: string, date: string, extra: Partial<MailMessage> = {}) =>
  ({ uid, date, from: '', subject: '', size: 0, ...extra }) as MailMessage

describe('sortMessages', () => {
  it('puts the higher UID first among equal dates, newest first', () => {
    const d = '2026-03-01T10:00:00Z'
    const list = [msg('9', d), msg('10', d), msg('2', '2026-03-02T00:00:00Z')]
    expect(sortMessages(list, 'date', 'desc').map((m) => m.uid)).toEqual(['2', '10', '9'])
    expect(sortMessages(list, 'date', 'asc').map((m) => m.uid)).toEqual(['9', '10', '2'])
  })
  it('sorts rows by the message each carries; an unreadable date counts as the oldest', () => {
    const rows = [
      { id: 'a', m: msg('5', 'not a date') },
      { id: 'b', m: msg('3', '2026-03-01T10:00:00Z') },
      { id: 'c', m: msg('4', '2026-03-01T10:00:00Z') },
      { id: 'd', m: msg('1', '2026-02-01T10:00:00Z') },
    ]
    const order = (o: 'asc' | 'desc') => sortMessages(rows, 'date', o, (r) => r.m).map((r) => r.id)
    expect(order('desc')).toEqual(['c', 'b', 'd', 'a'])
    expect(order('asc')).toEqual(['a', 'd', 'b', 'c'])
  })
  it('keeps a list already in order as it is, and sorts one with a single row out of place', () => {
    const day = (n: number) => `2026-03-${String(n).padStart(2, '0')}T10:00:00Z`
    const newestFirst = [5, 4, 3, 2, 1].map((n) => msg(String(n), day(n)))
    const same = sortMessages(newestFirst, 'date', 'desc')
    expect([same === newestFirst, same.map((m) => m.uid)]).toEqual([
      false,
      ['5', '4', '3', '2', '1'],
    ])
    const late = [...newestFirst, msg('6', day(6))]
    expect(sortMessages(late, 'date', 'desc').map((m) => m.uid)).toEqual([
      '6',
      '5',
      '4',
      '3',
      '2',
      '1',
    ])
    // equal senders stay in the order they came in
    const senders = ['b', 'a', 'B', 'A'].map((from, i) => msg(String(i), '', { from }))
    expect(sortMessages(senders, 'from', 'asc').map((m) => m.uid)).toEqual(['1', '3', '0', '2'])
  })
  it('sorts senders without regard to case and sizes largest first', () => {
    const list = [msg('1', '', { from: 'bob', size: 5 }), msg('2', '', { from: 'Alice', size: 50 })]
    expect(sortMessages(list, 'from', 'asc').map((m) => m.uid)).toEqual(['2', '1'])
    expect(sortMessages(list, 'size', 'desc').map((m) => m.uid)).toEqual(['2', '1'])
  })
})

describe('texts', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [1048576, '1.0 MB'],
  ])('%i bytes', (n, text) => expect(sizeText(n)).toBe(text))
  it('shows the time for today', () => {
    const now = new Date(2026, 2, 5, 15, 0)
    expect(dateText(new Date(2026, 2, 5, 9, 30).toISOString(), now)).toMatch(/09.30|9.30/)
  })
  it('writes no text for a message without a date', () => {
    expect(dateText('')).toBe('')
    expect(dateText('not a date')).toBe('')
  })
  it('writes dates in the language of the page, in the region of a browser that speaks it', () => {
    const now = new Date(2026, 2, 5, 15, 0)
    setLocale('de')
    try {
      expect(dateText(new Date(2026, 1, 3, 9, 30).toISOString(), now)).toBe('3. Feb.')
      expect(dateText(new Date(2025, 11, 24).toISOString(), now)).toBe('24.12.2025')
    } finally {
      setLocale('en')
    }
    expect(dateLocale('de', 'en-GB')).toBe('de')
    expect(dateLocale('en', 'en-GB')).toBe('en-GB')
    expect(dateLocale('de', 'de-AT')).toBe('de-AT')
    expect(dateLocale('en', undefined)).toBe('en')
  })
  it('cycles the layouts', () => {
    expect(['compact', 'comfortable', 'twoline', 'spacious'].map(nextLayout)).toEqual([
      'comfortable',
      'twoline',
      'spacious',
      'compact',
    ])
  })
})

describe('markReadDelayMs', () => {
  it.each([
    ['-1', 1000, -1],
    ['0', 1000, 0],
    ['3', 1000, 3000],
    ['', 1000, 1000],
    ['', -1, -1],
  ])('MarkAsReadTimeout %j with %i ms', (pref, ui, expected) =>
    expect(markReadDelayMs(pref, ui)).toBe(expected),
  )
})

describe('resolveCids', () => {
  it('points known content ids at their parts, in any case and with brackets', () => {
    const html = '<img src="cid:Logo@X"><img src="cid:&lt;logo@x&gt;"><img src="cid:other">'
    const out = resolveCids(html, (id) => (id === 'logo@x' ? 'https://s/part' : undefined))
    expect(out).toBe('<img src="https://s/part"><img src="https://s/part"><img src="cid:other">')
  })
})

describe('the shown body while pictures are held back', () => {
  const text = 'Our spring offers: forty new bikes, repairs within a day, and free delivery.'
  const shown = (htmlBody: string, hideImages = true) =>
    messageBodyHtml({
      htmlBody,
      textBody: text,
      asText: false,
      attachments: [],
      partUrl: () => '',
      hideImages,
    })

  it('shows the text alternative of a message told in pictures, and still offers them', () => {
    const body = shown('<img src="https://shop.test/a.png"><img src="https://shop.test/b.png">')
    expect(body.blocked).toBe(2)
    expect(body.html).toContain('forty new bikes')
  })

  it("keeps the message's own inline pictures, which are no remote content", () => {
    const part = 'https://mail.test/Session/s1/MIME/INBOX-MM-1/5-2.2-B/logo%20one.png'
    const body = messageBodyHtml({
      htmlBody: `<p>${text}</p><img src="cid:logo@x" alt="logo"><img src="https://t.test/p.gif">`,
      asText: false,
      attachments: [
        {
          partId: '2.2',
          filename: 'logo one.png',
          type: 'image/png',
          size: 9,
          contentID: '<logo@x>',
          disposition: 'inline',
        },
      ],
      partUrl: () => part,
      hideImages: true,
    })
    expect(body.blocked).toBe(1)
    expect(body.html).toContain(`src="${part}"`)
    expect(body.html).toContain('data-blocked-src="https://t.test/p.gif"')
  })

  it.each([
    ['pictures shown', '<img src="https://shop.test/a.png">', false, 0],
    ['readable HTML', `<p>${text}</p><img src="https://shop.test/a.png">`, true, 1],
    ['no pictures', '<p>Hi</p>', true, 0],
  ])('keeps the HTML with %s', (_, html, hide, blocked) => {
    const body = shown(html, hide)
    expect(body.blocked).toBe(blocked)
    expect(body.html).not.toContain('white-space: normal')
  })
})
