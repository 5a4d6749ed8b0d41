import { describe, expect, it } from 'vitest'
import { pairUids } from '@/services/moves/pairing'
import { isUsableRawMessage } from '@/services/moves/rawCheck'
import { rebuildMessageText, utcDateHeader } from '@/services/moves/rebuild'
import { splitLines } from '@/services/moves/serverAppend'
import { targetOfPath } from '@/services/moves/target'
import type { MailMessage } from '@/services/mail/types'

const b64 = (text: string) => btoa(String.fromCharCode(...new TextEncoder().encode(text)))
const fromB64 = (base64: string) =>
  new TextDecoder().decode(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)))

describe('pairing old and new UIDs', () => {
  it('7 messages all mapped by Message-ID pair by id, not by position', () => {
    const oldUids = ['1', '2', '3', '4', '5', '6', '7']
    // the server answers the new UIDs in another order than the old ones
    const newUids = ['107', '106', '105', '104', '103', '102', '101']
    const mapping = new Map(oldUids.map((u) => [`id-${u}@x`, String(100 + Number(u))]))
    const pairs = pairUids(oldUids, newUids, (u) => `id-${u}@x`, mapping)
    expect(pairs).toEqual(oldUids.map((u) => ({ oldUid: u, newUid: String(100 + Number(u)) })))
  })

  it('the rest pair by order, skipping new UIDs that ids took', () => {
    const mapping = new Map([['b@x', '12']])
    const ids: Record<string, string> = { '2': 'b@x' }
    const pairs = pairUids(['1', '2', '3'], ['11', '12', '13'], (u) => ids[u], mapping)
    expect(pairs).toEqual([
      { oldUid: '2', newUid: '12' },
      { oldUid: '1', newUid: '11' },
      { oldUid: '3', newUid: '13' },
    ])
  })

  it('a mapping to a UID outside the page is not used', () => {
    const pairs = pairUids(['1'], ['11'], () => 'a@x', new Map([['a@x', '99']]))
    expect(pairs).toEqual([{ oldUid: '1', newUid: '11' }])
  })
})

describe('the raw-download check', () => {
  it.each([
    ['a message', 'Received: from x\r\nFrom: a@b\r\nSubject: Hi\r\n\r\nbody', true],
    ['headers after white space, other case', '\n\nsubject: Hi\r\nX-A: b\r\n\r\n', true],
    ['an HTML page', '<!DOCTYPE html><html><body>Login</body></html>', false],
    ['an HTML page after white space', '  \n<HTML>\nFrom: a@b\n', false],
    ['a header line without a known header', 'X-Thing: 1\r\n\r\nbody', false],
    ['a known name without a value', 'From:\r\n\r\n', false],
    ['plain text', 'hello world', false],
    ['nothing', '', false],
  ])('%s', (_name, text, usable) => {
    expect(isUsableRawMessage(b64(text))).toBe(usable)
  })

  it('looks only at the first 1200 bytes', () => {
    expect(isUsableRawMessage(b64(`X-Pad: ${'a'.repeat(1300)}\r\nFrom: a@b\r\n`))).toBe(false)
  })
})

describe('the rebuilt message', () => {
  const message = {
    uid: '5',
    folder: 'INBOX',
    from: 'Jörg Müller <joerg@example.org>',
    to: 'Anna <anna@example.org>',
    cc: '',
    toList: [],
    subject: 'Grüße aus Köln',
    date: '2026-01-05T09:30:00Z',
    size: 1,
    flags: [],
    hasAttachment: true,
    read: true,
    flagged: false,
    messageId: 'abc@example.org',
    textBody: 'Hallo',
    htmlBody: '<p>Hallo</p>',
    headers: { 'Reply-To': 'list@example.org' },
  } as MailMessage
  let n = 0
  const boundary = () => `B${++n}`

  it('headers first, encoded words for non-ASCII, CR LF, bodies in base64', () => {
    n = 0
    const text = rebuildMessageText(
      message,
      [{ filename: 'Bericht ä.pdf', type: 'application/pdf', base64: 'A'.repeat(100) }],
      boundary,
    )
    const [head, ...rest] = text.split('\r\n\r\n')
    expect(head!.split('\r\n')).toEqual([
      'From: =?UTF-8?B?SsO2cmcgTcO8bGxlcg==?= <joerg@example.org>',
      'To: Anna <anna@example.org>',
      'Reply-To: list@example.org',
      `Subject: =?UTF-8?B?${b64('Grüße aus Köln')}?=`,
      'Date: Mon, 05 Jan 2026 09:30:00 +0000',
      'Message-ID: <abc@example.org>',
      'X-Zelvo-Transfer: cross-system-mover',
      'MIME-Version: 1.0',
      'Content-Type: multipart/mixed; boundary="B1"',
    ])
    expect(/[^\x00-\x7f]/.test(text)).toBe(false)
    expect(text.replace(/\r\n/g, '')).not.toContain('\n')
    const body = rest.join('\r\n\r\n')
    expect(body).toContain('Content-Type: multipart/alternative; boundary="B2"')
    expect(body.indexOf('text/plain')).toBeLessThan(body.indexOf('text/html'))
    expect(body).toContain(b64('Hallo'))
    expect(body).toContain(
      `Content-Disposition: attachment; filename="=?UTF-8?B?${b64('Bericht ä.pdf')}?="`,
    )
    expect(body).toContain(`${'A'.repeat(76)}\r\n${'A'.repeat(24)}\r\n--B1--`)
  })

  it('without a body: an empty text/plain message; a Date header with a comma is kept', () => {
    const text = rebuildMessageText(
      {
        ...message,
        textBody: '',
        htmlBody: '',
        headers: { Date: 'Tue, 6 Jan 2026 10:00:00 +0100' },
      },
      [],
    )
    expect(text).toContain('Date: Tue, 6 Jan 2026 10:00:00 +0100\r\n')
    expect(text).toMatch(
      /Content-Type: text\/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n$/,
    )
    expect(fromB64(b64(text))).toBe(text)
  })

  it('the UTC date form', () => {
    expect(utcDateHeader(new Date(Date.UTC(2025, 11, 31, 23, 5, 9)))).toBe(
      'Wed, 31 Dec 2025 23:05:09 +0000',
    )
  })
})

describe('lines appended through the server', () => {
  it('split after the last break character within 200 before 900, else at 900', () => {
    const withComma = `${'a'.repeat(800)},${'b'.repeat(300)}`
    expect(
      splitLines(withComma)
        .split('\n')
        .map((l) => l.length),
    ).toEqual([801, 300])
    const none = 'c'.repeat(2000)
    expect(
      splitLines(none)
        .split('\n')
        .map((l) => l.length),
    ).toEqual([900, 900, 200])
    const early = `${'d'.repeat(600)} ${'e'.repeat(600)}`
    expect(
      splitLines(early)
        .split('\n')
        .map((l) => l.length),
    ).toEqual([900, 301])
  })
})

describe('targets', () => {
  it('maps pseudo-folder paths and refuses one without a mailbox', () => {
    expect(targetOfPath('Archive/2025')).toEqual({ kind: 'zqk', folder: 'Archive/2025' })
    expect(targetOfPath('__imap__/acc/INBOX/Sub')).toEqual({
      kind: 'imap',
      accountId: 'acc',
      mailbox: 'INBOX/Sub',
    })
    expect(() => targetOfPath('__imap__/acc')).toThrow('Invalid IMAP target path: __imap__/acc')
  })
})
