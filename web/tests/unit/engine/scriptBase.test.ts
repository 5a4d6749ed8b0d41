import { describe, expect, it } from 'vitest'

import { scriptBase } from '@/engine/loader'

describe('the engine is looked for in the directory of the page scripts', () => {
  it.each([
    [[], './'],
    [['https://x.test/lib/fullcalendar.min.js'], './'],
    [
      ['https://x.test/lib/fullcalendar.min.js', 'https://x.test/web/app.js'],
      'https://x.test/web/',
    ],
    [['https://x.test/a/MailView.js', 'https://x.test/b/app.js'], 'https://x.test/a/'],
    [['https://x.test/c/app.js?v=2'], 'https://x.test/c/'],
  ])('scripts %j give %s', (sources, base) => {
    const doc = document.implementation.createHTMLDocument('')
    for (const src of sources) {
      const script = doc.createElement('script')
      script.type = 'text/plain'
      script.setAttribute('src', src)
      doc.head.append(script)
    }
    expect(scriptBase(doc)).toBe(base)
  })
})
