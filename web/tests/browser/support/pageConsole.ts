// The developer-console lines of one page, as Chromium reports them.
import type { Page } from 'playwright-core'
import { EventEmitter } from 'node:events'
import { waitLimitMs } from './chromium'

export class PageConsole {
  readonly lines: string[] = []
  private readonly events = new EventEmitter()

  // Attach before the page's first navigation so that no line is missed.
  constructor(page: Page) {
    page.on('console', (m) => {
      this.lines.push(m.text())
      this.events.emit('line')
    })
  }

  // Resolves with the first line (logged already or still to come) that contains `text`.
  waitFor(text: string, timeoutMs = waitLimitMs): Promise<string> {
    const find = () => this.lines.find((l) => l.includes(text))
    const seen = find()
    if (seen !== undefined) return Promise.resolve(seen)
    return new Promise((done, fail) => {
      const timer = setTimeout(() => {
        this.events.off('line', check)
        fail(
          new Error(
            `no console line with "${text}" within ${timeoutMs} ms:\n${this.lines.join('\n')}`,
          ),
        )
      }, timeoutMs)
      const check = () => {
        const hit = find()
        if (hit === undefined) return
        clearTimeout(timer)
        this.events.off('line', check)
        done(hit)
      }
      this.events.on('line', check)
    })
  }
}
