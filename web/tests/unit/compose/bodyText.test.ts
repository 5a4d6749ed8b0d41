import { describe, expect, it } from 'vitest'
import { mailBodyText, splitLongLines } from '@/services/compose/lineSplit'
import { forwardSubject, replySubject } from '@/services/compose/subjects'
import { expandReplyTemplate, replyHeaderLine } from '@/services/compose/replyHeader'
import { plainAlternative } from '@/services/compose/plainAlternative'

const lengths = (text: string) => text.split('\n').map((l) => l.length)

describe('splitLongLines', () => {
  it('splits a line without breaks at 900 and 1800', () => {
    const out = splitLongLines('a'.repeat(2000))
    expect(lengths(out)).toEqual([900, 900, 200])
    expect(out.replace(/\n/g, '')).toBe('a'.repeat(2000))
  })
  it('prefers the last ">" from position 450 on', () => {
    const line = 'a'.repeat(600) + '>' + 'b'.repeat(500)
    expect(lengths(splitLongLines(line))).toEqual([601, 500])
  })
  it('ignores a ">" before 450 and takes a later space', () => {
    const line = 'a'.repeat(100) + '>' + 'b'.repeat(500) + ' ' + 'c'.repeat(600)
    expect(lengths(splitLongLines(line))).toEqual([602, 600])
  })
  it('never splits a surrogate pair at 900', () => {
    const line = 'a'.repeat(899) + '😀' + 'b'.repeat(200)
    const [first, second] = splitLongLines(line).split('\n')
    expect(first).toBe('a'.repeat(899))
    expect(second!.startsWith('😀')).toBe(true)
  })
  it('keeps short lines and their carriage returns', () => {
    expect(splitLongLines('one\r\ntwo')).toBe('one\r\ntwo')
  })
  it('removes control characters but keeps tabs and line ends', () => {
    expect(mailBodyText('a\u0000b\u0007c\td\u007f\ne')).toBe('abc\td\ne')
  })
})

describe('subjects', () => {
  it.each([
    ['Hello', 'Re: Hello'],
    ['Re: Hello', 'Re: Hello'],
    ['RE: Hello', 'RE: Hello'],
    ['', 'Re: '],
  ])('reply to %j', (subject, expected) => expect(replySubject(subject, 'Re:')).toBe(expected))
  it.each([
    ['Hello', 'Fwd:', 'Fwd: Hello'],
    ['FWD: Hello', 'Fwd:', 'FWD: Hello'],
    ['Hello', 'WG:', 'WG: Fwd: Hello'],
  ])('forward %j with %j', (subject, prefix, expected) =>
    expect(forwardSubject(subject, prefix)).toBe(expected),
  )
})

describe('reply header', () => {
  it('is the standard line unless a template is switched on', () => {
    const o = {
      date: '3/4/2026',
      sender: 'Bob',
      template: 'Am ^T schrieb ^F:',
      fakeReplyHeader: false,
    }
    expect(replyHeaderLine(o)).toBe('On 3/4/2026, Bob wrote:')
    expect(replyHeaderLine({ ...o, fakeReplyHeader: true })).toBe('Am 3/4/2026 schrieb Bob:')
  })
  it.each([
    ['^0 / ^1', 'D / S'],
    ['\u0014 - \u0006', 'D - S'],
    ['x^Ny\u000ez', 'xyz'],
    ['  a\u0001\u0002  b\n\n c  ', 'a b c'],
    ['^F says ^F', 'S says S'],
  ])('%j', (template, expected) => expect(expandReplyTemplate(template, 'D', 'S')).toBe(expected))
  it('does not expand markers inside the values', () => {
    expect(expandReplyTemplate('^T', '^F', 'S')).toBe('^F')
  })
})

describe('plainAlternative', () => {
  it('turns the markup into readable text', () => {
    const html =
      '<h1>Title</h1><p>One&nbsp;&amp; two</p><ul><li>☑ done</li><li>item</li></ul>' +
      '<blockquote>quoted</blockquote><a href="https://x.example">site</a><hr><p></p><p></p><p>end</p>'
    expect(plainAlternative(html)).toBe(
      'Title\n\nOne & two\n\n• [x] done\n• item\n> quoted\nsite (https://x.example)\n---\n\nend',
    )
  })
})
