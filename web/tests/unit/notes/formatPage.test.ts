// The server's rendered page of a note read into a title and a text.
import { describe, expect, it } from 'vitest'
import { parseFormatPage } from '@/services/notes/formatPage'

const header = (rows: [string, string][]) =>
  `<table class="rfcheader">${rows
    .map(
      ([n, v]) => `<tr><td class="rfcfieldname">${n}</td><td class="rfcfieldvalue">${v}</td></tr>`,
    )
    .join('')}</table>`

describe('parseFormatPage', () => {
  it.each([
    [
      'the server page',
      `<html><body>${header([
        ['From', 'alice'],
        ['Subject', 'Groceries'],
      ])}` + '<div class="letterText"><pre>milk\neggs</pre></div></body></html>',
      { title: 'Groceries', body: 'milk\neggs' },
    ],
    [
      'a label with a colon',
      `${header([['Subject:', ' Plans ']])}<div class="letterText">x</div>`,
      { title: 'Plans', body: 'x' },
    ],
    [
      'no subject row',
      `${header([['From', 'alice']])}<div class="letterText">text</div>`,
      { title: 'Untitled', body: 'text' },
    ],
    [
      'the other body class',
      `${header([['Subject', 'Old']])}<div class="zelvo-RFC822-body"><p>a</p><p>b</p></div>`,
      { title: 'Old', body: 'ab' },
    ],
    ['no body at all', header([['Subject', 'Empty']]), { title: 'Empty', body: '' }],
    [
      'markup in the note stays text',
      `${header([['Subject', '&lt;b&gt;x&lt;/b&gt;']])}` +
        '<div class="letterText">&lt;img src=x onerror=alert(1)&gt;</div>',
      { title: '<b>x</b>', body: '<img src=x onerror=alert(1)>' },
    ],
  ])('%s', (_name, html, expected) => {
    expect(parseFormatPage(html)).toMatchObject(expected)
  })

  it('takes the first 200 characters as the preview', () => {
    const text = 'a'.repeat(150) + 'b'.repeat(100)
    const page = parseFormatPage(`<div class="letterText">${text}</div>`)
    expect(page.preview).toBe('a'.repeat(150) + 'b'.repeat(50))
    expect(page.body).toBe(text)
  })
})
