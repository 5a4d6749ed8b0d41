import { describe, expect, it } from 'vitest'
import { sanitizeMailHtml } from '@/services/sanitize/sanitizeMail'
import { blockRemoteImages } from '@/services/sanitize/imageBlocking'
import { frameSecurityPolicy } from '@/services/sanitize/frameDocument'
import { openableLink } from '@/services/sanitize/linkTarget'
import { linkifyText } from '@/services/sanitize/plainText'

const PNG = 'data:image/png;base64,iVBORw0KGgo='

describe('sanitizeMailHtml', () => {
  it.each([
    [
      'a script',
      '<p>hi</p><script>alert(1)</script>',
      (o: string) => !o.includes('script') && o.includes('<p>hi</p>'),
    ],
    [
      'an onerror handler',
      '<img src="x.png" onerror="alert(1)">',
      (o: string) => !o.includes('onerror'),
    ],
    [
      'a javascript: link',
      '<a href="javascript:alert(1)">x</a>',
      (o: string) => !o.includes('javascript'),
    ],
    [
      'a data:text/html link',
      '<a href="data:text/html,<b>x</b>">x</a>',
      (o: string) => !o.includes('data:'),
    ],
    [
      'a CSS expression',
      '<div style="width: expression(alert(1)); color: #123456">x</div>',
      (o: string) => !o.includes('expression') && o.includes('#123456 !important'),
    ],
    [
      'a javascript: URL in a style',
      '<div style="background: url(javascript:alert(1))">x</div>',
      (o: string) => !o.includes('javascript'),
    ],
    [
      'a named colour',
      '<span style="color: red">x</span>',
      (o: string) => o.includes('color: #ff0000 !important'),
    ],
    [
      'a font colour',
      '<font color="blue">x</font>',
      (o: string) => o.includes('color: #0000ff !important') && !o.includes('color="'),
    ],
    [
      'a quoted font family',
      `<p style='font-family: "Segoe UI", sans-serif'>x</p>`,
      (o: string) => o.includes("font-family: 'Segoe UI', sans-serif"),
    ],
    [
      'an Office highlight',
      '<span style="mso-highlight: yellow">x</span>',
      (o: string) => o.includes('background-color: #ffff00 !important'),
    ],
    [
      'a cid image',
      '<img src="cid:logo@x">',
      (o: string) => o.includes('data-cid="logo@x"') && !o.includes('src='),
    ],
    ['a data:image/png image', `<img src="${PNG}">`, (o: string) => o.includes(PNG)],
    [
      'a data:image/svg+xml image',
      '<img src="data:image/svg+xml;base64,PHN2Zz4=">',
      (o: string) => !o.includes('data:'),
    ],
    [
      'an Office paragraph with attributes',
      '<o:p class="x" onclick="y">t</o:p>',
      (o: string) => o.includes('<o:p>t</o:p>'),
    ],
    [
      'a link',
      '<a href="https://example.org">x</a>',
      (o: string) => o.includes('target="_blank"') && o.includes('rel="noopener noreferrer"'),
    ],
    [
      'an iframe',
      '<iframe src="https://evil.test"></iframe><p>k</p>',
      (o: string) => !o.includes('iframe'),
    ],
    [
      'a style sheet of the head',
      '<html><head><style>p{color:red;width:expression(1)}</style></head><body><p>x</p></body></html>',
      (o: string) => o.startsWith('<style>') && !o.includes('expression('),
    ],
    [
      'a disallowed style property',
      '<div style="position: fixed; top: 0; color: #000">x</div>',
      (o: string) => !o.includes('position') && !o.includes('top'),
    ],
  ])('%s', (_name, input, check) => {
    const out = sanitizeMailHtml(input)
    expect(check(out), out).toBe(true)
  })
})

describe('blockRemoteImages', () => {
  it('hides http and https images and keeps inline ones', () => {
    const html = sanitizeMailHtml(
      `<img src="https://t.example/p.gif"><img src="http://t.example/q.gif"><img src="${PNG}">`,
    )
    const out = blockRemoteImages(html)
    expect(out.blocked).toBe(2)
    expect(out.html).toContain('data-blocked-src="https://t.example/p.gif"')
    expect(out.html).not.toMatch(/ src="https?:/)
    expect(out.html).toContain(PNG)
  })
})

describe('frame policy', () => {
  it('admits no script and, while images are hidden, no remote picture', () => {
    const hidden = frameSecurityPolicy('https://mail.example', false)
    expect(hidden).toContain("script-src 'none'")
    expect(hidden).toMatch(/img-src data: blob: attachment: https:\/\/mail\.example\/Session\/$/)
    expect(frameSecurityPolicy('https://mail.example', true)).toContain('https:')
  })
})

describe('openableLink', () => {
  it.each([
    ['https://a.example/x', 'https://a.example/x'],
    ['http://a.example', 'http://a.example'],
    ['mailto:a@b.example', 'mailto:a@b.example'],
    ['tel:+4930123', 'tel:+4930123'],
    ['javascript:alert(1)', null],
    [' JavaScript:alert(1)', null],
    ['#top', null],
    ['file:///etc/passwd', null],
    ['data:text/html,x', null],
    ['', null],
  ])('%s', (href, expected) => expect(openableLink(href)).toBe(expected))
})

describe('linkifyText', () => {
  it('escapes the text and links addresses', () => {
    const out = linkifyText('see <b>https://a.example/x?y=1&z</b>\nmail bob@example.org')
    expect(out).toContain('&lt;b&gt;')
    expect(out).toContain('<a href="https://a.example/x?y=1&amp;z"')
    expect(out).toContain('href="mailto:bob@example.org"')
    expect(out).toContain('<br>')
  })
})
