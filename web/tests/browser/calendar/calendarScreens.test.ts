// Screens of the calendar view in light and dark theme and in a small window, written to
// ZELVO_SCREENSHOTS when set.
import { join } from 'node:path'
import { describe, it } from 'vitest'
import { mailSession } from '../support/mailSession'

const shots = process.env.ZELVO_SCREENSHOTS
const session = mailSession({ driver: '/tests/browser/calendar/calendarDriver.ts' })
const fullCalendar = join(__dirname, '../../../node_modules/fullcalendar/index.global.min.js')

const two = (n: number) => String(n).padStart(2, '0')
function at(days: number, hour: number, minute = 0): string {
  const now = new Date()
  const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() + days, hour, minute)
  return `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}T${two(d.getHours())}${two(d.getMinutes())}00`
}

const MORE = [
  { uid: 'shot-1', summary: 'Customer call', start: at(0, 11), end: at(0, 12) },
  {
    uid: 'shot-2',
    summary: 'Team lunch',
    location: 'https://maps.example.test/canteen',
    start: at(1, 12),
    end: at(1, 13),
  },
  { uid: 'shot-3', summary: "Eva's birthday", start: at(5, 0).slice(0, 8), rrule: 'FREQ=YEARLY' },
  { uid: 'shot-4', summary: 'Release review', start: at(-2, 15), end: at(-2, 16, 30) },
]

describe('screens', () => {
  it.skipIf(!shots)('month, week with details, and the editor at 800x600', async () => {
    await session.control.post('calendar/event', {
      user: 'alice',
      mailbox: 'Calendar',
      events: MORE,
    })
    const { page, call } = await session.signedIn({ viewport: { width: 1280, height: 800 } })
    await page.addScriptTag({ path: fullCalendar })
    await call('mountCalendar', false)
    await page.waitForSelector('.fc-event')
    await page.screenshot({ path: join(shots!, 'calendar-month-light.png') })
    await page.evaluate(() => document.documentElement.classList.add('dark'))
    await page.screenshot({ path: join(shots!, 'calendar-month-dark.png') })
    await page.click('[data-view="week"]')
    await page.locator('.fc-event', { hasText: 'Project kick-off' }).first().click()
    await page.waitForSelector('[data-part="event-details"] .event-details-people')
    await page.screenshot({ path: join(shots!, 'calendar-week-details-dark.png') })
    await page.evaluate(() => document.documentElement.classList.remove('dark'))
    await page.screenshot({ path: join(shots!, 'calendar-week-details-light.png') })
    await page.setViewportSize({ width: 800, height: 600 })
    await page.click('[data-view="month"]')
    await page.screenshot({ path: join(shots!, 'calendar-month-800x600.png') })
    await page.click('[data-action="new-event"]')
    await page.waitForSelector('[data-part="event-modal"]')
    await page.selectOption('[data-field="frequency"]', 'WEEKLY')
    await page.screenshot({ path: join(shots!, 'calendar-editor-800x600.png') })
  })
})
