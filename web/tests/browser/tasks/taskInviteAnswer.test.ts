// A task request read in the mail view, in Chromium against the groupware test server: Accept
// stores the task with the user's answer and removes the message; Decline answers and removes it.
import { describe, expect, it } from 'vitest'
import { mailSession } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/mailview/viewDriver.ts' })
const { control } = session

const inboxSubjects = async () =>
  (
    await control.get<{ messages: { subject: string }[] }>('mail/state', {
      user: 'alice',
      mailbox: 'INBOX',
    })
  ).messages.map((m) => m.subject)
const stored = () =>
  control.get<{ uid: string; attendees: { email: string; partstat: string }[] }[]>('tasks/state', {
    user: 'alice',
    mailbox: 'Tasks',
  })

describe("the reading pane's task answers", () => {
  it.each([
    ['ACCEPTED', 'Sign the contract'],
    ['DECLINED', 'Clean the garage'],
  ])('%s answers the request and the message leaves', async (answer, summary) => {
    const uid = `${answer.toLowerCase()}@example.test`
    await control.post('tasks/invite', { user: 'alice', uid, summary })
    const { page, call } = await session.signedIn({ viewport: { width: 1400, height: 860 } })
    await call('mountView', { MarkAsReadTimeout: '-1' })
    await page.click(`.mail-row:has-text("${summary}")`)
    await page.click(`[data-part="task-invite-answer"] [data-answer="${answer}"]`)
    await page.waitForSelector(`.mail-row:has-text("${summary}")`, { state: 'hidden' })

    expect(await inboxSubjects()).not.toContain(`Task: ${summary}`)
    const task = (await stored()).find((t) => t.uid === uid)
    if (answer === 'ACCEPTED') {
      expect(task?.attendees).toContainEqual({ email: 'alice@example.test', partstat: answer })
    } else {
      expect(task?.attendees ?? []).not.toContainEqual(
        expect.objectContaining({ partstat: 'ACCEPTED' }),
      )
    }
  })
})
