// The poll planner's "Show my calendar" in Chromium against the groupware test server: the week
// shows the user's own busy hours by their events, and a free hour clicked becomes a slot.
import { describe, expect, it } from 'vitest'
import { join } from 'node:path'
import { mailSession } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/calendar/calendarDriver.ts' })
const fullCalendar = join(__dirname, '../../../node_modules/fullcalendar/index.global.min.js')
const DAY_MS = 86_400_000

const slotDate = (d: Date) =>
  `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`
const mondayMs = (d: Date) => {
  const back = (d.getDay() + 6) % 7
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() - back).getTime()
}

describe('the poll planner', () => {
  it('"Show my calendar" marks the busy hours and adds a free one as a slot', async () => {
    const { page, call } = await session.signedIn({ viewport: { width: 1280, height: 800 } })
    await page.addScriptTag({ path: fullCalendar })
    await call('mountCalendar')
    await page.click('[data-action="plan-poll"]')
    await page.click('[data-part="poll-plan"] [data-action="show-my-calendar"]')
    // the seeded "Budget review" is two days ahead, 14:00 to 15:00
    const budget = new Date(Date.now() + 2 * DAY_MS)
    const weeks = Math.round((mondayMs(budget) - mondayMs(new Date())) / (7 * DAY_MS))
    for (let i = 0; i < weeks; i += 1)
      await page.click('[data-part="busy-week"] [data-action="next-week"]')
    const busy = page.locator(`[data-part="busy-week"] [data-cell="${slotDate(budget)} 14"]`)
    await page.waitForSelector(
      `[data-part="busy-week"] [data-cell="${slotDate(budget)} 14"].is-busy`,
    )
    expect(await busy.getAttribute('title')).toContain('Budget review')
    const free = page.locator(`[data-part="busy-week"] [data-cell="${slotDate(budget)} 17"]`)
    expect(await free.getAttribute('class')).not.toContain('is-busy')
    await free.click()
    await page.waitForSelector(
      `[data-part="busy-week"] [data-cell="${slotDate(budget)} 17"].is-added`,
    )
    expect(await page.locator('[data-part="poll-plan"] [data-slot]').count()).toBe(1)
    expect(await page.locator('[data-part="poll-plan"] [data-slot]').innerText()).toContain(
      '17:00–18:00',
    )
  })
})
