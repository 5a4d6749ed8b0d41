// Screens of the tasks and notes views in light and dark theme and at 800×600, written to
// ZELVO_SCREENSHOTS when set.
import { join } from 'node:path'
import { describe, it } from 'vitest'
import { mailSession } from '../support/mailSession'

const shots = process.env.ZELVO_SCREENSHOTS
const session = mailSession({ driver: '/tests/browser/tasks/tasksDriver.ts' })
const { control } = session

const day = (offset: number) => {
  const d = new Date(Date.now() + offset * 86_400_000)
  const two = (n: number) => String(n).padStart(2, '0')
  return `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}T120000`
}

const SUMMARIES = [
  'Prepare the quarterly review',
  'Book the team offsite',
  'Update the style guide',
  'Renew the certificates',
]

const SIZES = [
  ['', { width: 1400, height: 900 }],
  ['-800x600', { width: 800, height: 600 }],
] as const

describe('screens', () => {
  it.skipIf(!shots)('tasks with an invitation, and notes', async () => {
    let round = 0
    for (const dark of [false, true]) {
      for (const [suffix, viewport] of SIZES) {
        const theme = dark ? 'dark' : 'light'
        const summary = SUMMARIES[round]!
        await control.post('tasks/invite', {
          user: 'alice',
          uid: `screen-${round}@example.test`,
          summary,
          description: 'Collect the figures from every team.',
          due: day(4),
          dtstart: day(-1),
          priority: 1,
          percent: 20,
          attendees: [
            { email: 'alice@example.test', name: 'Alice', partstat: 'NEEDS-ACTION' },
            { email: 'carol@example.test', name: 'Carol', partstat: 'ACCEPTED' },
          ],
        })
        round += 1
        const tasks = await session.signedIn({ viewport })
        await tasks.call('mountArea', 'tasks', dark)
        await tasks.page.waitForSelector('[data-part="task-notice"]')
        await tasks.page.screenshot({
          path: join(shots!, `tasks-invitation-${theme}${suffix}.png`),
        })
        await tasks.page.click('[data-part="task-notice"] [data-answer="ACCEPTED"]')
        await tasks.page.click(`[data-task="${summary}"]`)
        await tasks.page.waitForSelector('[data-part="task-response"]')
        await tasks.page.screenshot({ path: join(shots!, `tasks-${theme}${suffix}.png`) })

        const notes = await session.signedIn({ viewport })
        await notes.call('mountArea', 'notes', dark)
        await notes.page.waitForSelector('[data-part="notebooks"] [data-path="Notes"]')
        if (!(await notes.page.locator('[data-note="Groceries"]').count())) {
          await notes.page.click('[data-action="new-note"]')
          await notes.page.fill('[data-field="title"]', 'Groceries')
          await notes.page.fill('[data-field="body"]', 'Milk\nEggs\nBread\nCoffee beans')
          await notes.page.click('[data-part="note"] [data-action="save"]')
        } else {
          await notes.page.click('[data-note="Groceries"]')
        }
        await notes.page.waitForSelector('[data-part="note-body"]:has-text("Coffee")')
        await notes.page.screenshot({ path: join(shots!, `notes-${theme}${suffix}.png`) })
      }
    }
  })
})
