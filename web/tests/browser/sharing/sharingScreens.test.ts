// Screens of the share dialog, the poll planning and the poll view in light and dark theme and
// at 800×600, written to ZELVO_SCREENSHOTS when set.
import { join } from 'node:path'
import { describe, it } from 'vitest'
import { mailSession } from '../support/mailSession'

const shots = process.env.ZELVO_SCREENSHOTS
const session = mailSession({ driver: '/tests/browser/sharing/sharingDriver.ts' })
const { control } = session

const SIZES = [
  ['', { width: 1400, height: 900 }],
  ['-800x600', { width: 800, height: 600 }],
] as const

interface PollFile {
  id: string
  slots: { id: string }[]
}

describe('screens', () => {
  it.skipIf(!shots)('share dialog, poll planning and poll view', async () => {
    for (const dark of [false, true]) {
      for (const [suffix, viewport] of SIZES) {
        const theme = dark ? 'dark' : 'light'
        const shot = (name: string) => join(shots!, `${name}-${theme}${suffix}.png`)
        const { page, call } = await session.signedIn({ viewport })

        await call('mountTasks', dark)
        await page.click('[data-part="task-lists"] [data-path="Tasks"]', { button: 'right' })
        await page.click('.class-tree-menu [data-action="share"]')
        await page.fill('[data-field="share-user"] input', 'bob@example.test')
        await page.press('[data-field="share-user"] input', 'Enter')
        await page.waitForSelector('[data-pattern="bob@example.test"]')
        await page.click('[data-field="share-public"]')
        await page.waitForSelector('[data-field="share-public-preset"]')
        await page.screenshot({ path: shot('share') })

        const planning = await session.signedIn({ viewport })
        await planning.call('mountPlanning', dark)
        await planning.page.fill('[data-field="poll-title"]', 'Team offsite')
        await planning.page.click('[data-action="add-slot"]')
        await planning.page.click('[data-action="add-slot"]')
        await planning.page.fill('[data-field="poll-participant"] input', 'carol@partner.example')
        await planning.page.press('[data-field="poll-participant"] input', 'Enter')
        await planning.page.waitForSelector('[data-participant="carol@partner.example"]')
        await planning.page.screenshot({ path: shot('poll-planning') })

        const poll = await call<PollFile>('makePoll', 'Team offsite', [
          { email: 'bob@example.test', internal: true },
          { email: 'carol@partner.example', internal: false },
        ])
        const [a, b] = poll.slots.map((s) => s.id)
        await control.post('calendar/vote', {
          owner: 'alice',
          poll: poll.id,
          email: 'carol@partner.example',
          votes: { [a!]: 'preferred', [b!]: 'unavailable' },
        })
        const view = await session.signedIn({ viewport })
        const stored = await view.call('readPoll', { owner: '', id: poll.id })
        await view.call('mountPoll', stored, true, undefined, dark)
        await view.page.waitForSelector('[data-part="best-slot"]')
        await view.page.screenshot({ path: shot('poll-view') })
        await control.post('reset')
      }
    }
  })
})
