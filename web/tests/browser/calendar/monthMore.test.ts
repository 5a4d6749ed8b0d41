// A full month day in Chromium against the groupware test server: the cell draws what fits and a
// "+n more" entry, whose panel lists all of the day's events; choosing one opens its details. At
// 800x600, so that the month stays readable in a small window.
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { mailSession } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/calendar/calendarDriver.ts' })
const { control } = session
const shots = process.env.ZELVO_SCREENSHOTS
const fullCalendar = join(__dirname, '../../../node_modules/fullcalendar/index.global.min.js')
const BUSY_DAY_MS = Date.now() + 12 * 86_400_000
const COUNT = 12

const two = (n: number) => String(n).padStart(2, '0')
const isoDay = (ms: number) => {
  const d = new Date(ms)
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`
}

function compact(ms: number, hour: number): string {
  const d = new Date(ms)
  return `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}T${two(hour)}0000`
}

describe('a full day of the month', () => {
  it('draws what fits and "+n more", whose panel lists the whole day', async () => {
    await control.post('calendar/event', {
      user: 'alice',
      mailbox: 'Calendar',
      events: Array.from({ length: COUNT }, (_, i) => ({
        uid: `busy-${i}@example.test`,
        summary: `Busy ${String(i).padStart(2, '0')}`,
        start: compact(BUSY_DAY_MS, 7 + i),
        end: compact(BUSY_DAY_MS, 8 + i),
      })),
    })
    const { page, call } = await session.signedIn({ viewport: { width: 800, height: 600 } })
    await page.addScriptTag({ path: fullCalendar })
    await call('mountCalendar')
    await call('showDay', BUSY_DAY_MS)
    const cell = page.locator(`[data-part="calendar-grid"] td[data-date="${isoDay(BUSY_DAY_MS)}"]`)
    const more = cell.locator('.calendar-more-entry')
    await more.waitFor()
    const drawn = await cell.locator('.fc-event:not(.calendar-more-entry)').count()
    expect(drawn).toBeGreaterThan(0)
    expect(await more.innerText()).toBe(`+${COUNT - drawn} more`)
    if (shots) await page.screenshot({ path: join(shots, 'calendar-month-800x600.png') })

    await more.click()
    const panel = page.locator('[data-part="day-more"]')
    await panel.waitFor()
    const listed = await panel.locator('.day-more-title').allInnerTexts()
    expect(listed.filter((t) => t.startsWith('Busy'))).toHaveLength(COUNT)
    await panel.locator('.day-more-item', { hasText: 'Busy 11' }).click()
    await page.waitForSelector('[data-part="day-more"]', { state: 'detached' })
    await page.waitForSelector('[data-part="event-details"]:has-text("Busy 11")')
  })
})
