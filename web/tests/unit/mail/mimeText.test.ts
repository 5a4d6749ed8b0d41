import { describe, expect, it } from 'vitest'
import { buildMimeText, htmlToPlain } from '@/services/mail/mimeText'
import { bodyOfRaw } from '@/services/mail/rawBody'

const headerBlock = (mime: string) => mime.slice(0, mime.indexOf('\r\n\r\n'))

describe('MIME text', () => {
  it('writes non-ASCII subjects and names as encoded words, keeps Bcc, ends lines in CR LF', () => {
    const mime = buildMimeText(
      {
        to: 'Zoë Ärger <zoe@example.test>, plain@example.test',
        bcc: 'Hidden <h@example.test>',
        subject: 'Grüße',
        html: '<p>Hallo</p>',
      },
      'B1',
    )
    const head = headerBlock(mime)
    expect(head).toContain(
      `To: =?UTF-8?B?${btoa('Zo\u00c3\u00ab \u00c3\u0084rger')}?= <zoe@example.test>, plain@example.test`,
    )
    expect(head).toContain('Bcc: Hidden <h@example.test>')
    expect(head).toContain(`Subject: =?UTF-8?B?${btoa('Gr\u00c3\u00bc\u00c3\u009fe')}?=`)
    expect(head).toMatch(/^[\x20-\x7e\r\n]*$/)
    expect(mime.replace(/\r\n/g, '')).not.toContain('\n')
    expect(mime).toContain('X-Mailer: zelvo')
  })

  it('turns HTML into the plain alternative', () => {
    expect(htmlToPlain('<p>One</p><p>Two<br>2b</p><ul><li>x</li></ul>&amp;&lt;')).toBe(
      'One\n\nTwo\n2b\n\n• x\n&<',
    )
  })

  it('reads a raw message back with its transfer encoding and charset decoded', () => {
    const mime = buildMimeText({ subject: 's', html: '<p>Grüße</p>' }, 'B2')
    expect(bodyOfRaw(mime)).toEqual({ html: '<p>Grüße</p>' })
    const latin1 =
      'Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: base64\r\n\r\n' +
      btoa('caf\u00e9')
    expect(bodyOfRaw(latin1)).toEqual({ text: 'café' })
  })
})
