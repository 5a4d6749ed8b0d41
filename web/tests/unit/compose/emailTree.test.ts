import { describe, expect, it } from 'vitest'
import { buildEmailTree, type EmailTreeInput } from '@/services/compose/emailTree'
import { extractDataImages, inlineServerImages } from '@/services/compose/messageBody'
import { xmlText } from '@/services/compose/xmlTree'

const base: EmailTreeInput = {
  own: { name: 'Alice', email: 'alice@example.org' },
  to: [{ name: 'Bob', email: 'bob@example.org' }],
  cc: [],
  bcc: [{ name: '', email: 'hidden@example.org' }],
  subject: 'Hi & bye',
  text: 'plain',
  html: '<p>html</p>',
}

describe('buildEmailTree', () => {
  it('writes the headers and an alternative body', () => {
    const xml = xmlText(buildEmailTree({ ...base, inReplyTo: '<m1@x>', references: '<m0@x>' }))
    expect(xml).toContain('<EMail charset="utf-8"><X-Mailer>Zelvo</X-Mailer>')
    expect(xml).toContain('<From realName="Alice">alice@example.org</From>')
    expect(xml).toContain('<Bcc>hidden@example.org</Bcc>')
    expect(xml).toContain('<Subject>Hi &amp; bye</Subject>')
    expect(xml).toContain('<References>&lt;m0@x&gt; &lt;m1@x&gt;</References>')
    expect(xml).toContain(
      '<MIME type="multipart" subtype="alternative"><MIME type="text" subtype="plain" charset="utf-8">plain</MIME><MIME type="text" subtype="html" charset="utf-8">&lt;p&gt;html&lt;/p&gt;</MIME></MIME>',
    )
  })
  it('puts attachments and inline images in mixed and related parts', () => {
    const xml = xmlText(
      buildEmailTree({
        ...base,
        attachments: [
          { kind: 'upload', uploadID: '7', filename: 'a.pdf', mimeType: 'application/pdf' },
          { kind: 'copy', folder: 'INBOX-1', uid: '12', partId: '2' },
          { kind: 'file', path: '/docs/r.txt', filename: 'r.txt', mimeType: 'text/plain' },
        ],
        inlineImages: [{ uploadID: '9', contentID: 'c1@zelvo', subtype: 'png' }],
      }),
    )
    expect(xml).toMatch(
      /<MIME type="multipart" subtype="mixed"><MIME type="multipart" subtype="alternative">.*<MIME type="multipart" subtype="related">/,
    )
    expect(xml).toContain(
      '<MIME uploadID="9" contentID="c1@zelvo" type="image" subtype="png" disposition="inline"/>',
    )
    expect(xml).toContain('<copyMIME folder="INBOX-1" UID="12" partID="2"/>')
    expect(xml).toContain(
      '<MIME fileName="docs/r.txt" type="text" subtype="plain" disposition-filename="r.txt"/>',
    )
  })
  it('names the send-as address as From and the user as Sender', () => {
    const xml = xmlText(
      buildEmailTree({ ...base, sendAs: { name: 'Team', email: 'team@example.org' } }),
    )
    expect(xml).toContain(
      '<From realName="Team">team@example.org</From><Sender realName="Alice">alice@example.org</Sender>',
    )
  })
  it('wraps the signed message for encryption', () => {
    const xml = xmlText(
      buildEmailTree({ ...base, sign: true, encrypt: true, addressBooks: ['Contacts', '(dir)'] }),
    )
    expect(xml).toMatch(
      /^<EMail charset="utf-8" encrypt="yes" addressBook="Contacts" addressBook1="\(dir\)">/,
    )
    expect(xml).toContain('<EMail charset="utf-8" sign="yes">')
  })
  it('sends an empty html part when there is no body', () => {
    const xml = xmlText(buildEmailTree({ ...base, text: '', html: '' }))
    expect(xml).toContain('<MIME type="text" subtype="html" charset="utf-8"/>')
  })
})

describe('message body', () => {
  it('lets no session address leave the message', async () => {
    const html =
      '<img src="https://s.example/Session/abc/MIME/INBOX-MM-1/5-2-B/a.png">' +
      '<img src="https://s.example/Session/abc/other.png"><a href="https://s.example/Session/abc/x">l</a>'
    const ok = await inlineServerImages(html, async () => 'data:image/png;base64,AAAA')
    expect(ok).not.toContain('/Session/')
    expect(ok).toContain('data:image/png;base64,AAAA')
    const failed = await inlineServerImages(html, async () => {
      throw new Error('404')
    })
    expect(failed).not.toContain('/Session/')
  })
  it('turns data images into cid parts', () => {
    const out = extractDataImages('<img src="data:image/png;base64,QUJD"><img src="x.png">', 42)
    expect(out.images).toEqual([
      { contentID: 'inline-image-42-0@zelvo', subtype: 'png', base64: 'QUJD' },
    ])
    expect(out.html).toContain('src="cid:inline-image-42-0@zelvo"')
  })
})
