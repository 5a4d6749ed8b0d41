// The tasks view in Chromium against the groupware test server: invitations found in the inbox,
// an assignee's update, and the organiser's own tasks.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { mailSession } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/tasks/tasksDriver.ts' })
const { control } = session

interface StoredTask {
  itemUID: number
  uid: string
  summary: string
  status: string
  percent: string
  organizer: string
  attendees: { email: string; partstat: string }[]
}

const stored = (user: string) =>
  control.get<StoredTask[]>('tasks/state', { user, mailbox: 'Tasks' })
const inbox = async (user: string) =>
  (
    await control.get<{ messages: { uid: number; subject: string }[] }>('mail/state', {
      user,
      mailbox: 'INBOX',
    })
  ).messages

const DUE = (() => {
  const d = new Date(Date.now() + 5 * 86_400_000)
  return `${d.getFullYear()}${String(d.getMonth() + 1).padStart(2, '0')}${String(d.getDate()).padStart(2, '0')}T120000`
})()

async function opsSince(since: number): Promise<string[]> {
  return (await control.log()).filter((e) => e.seq > since).flatMap((e) => e.ops)
}
const lastSeq = async () => (await control.log()).at(-1)?.seq ?? 0

async function tasksOpen(): Promise<Page> {
  const { page, call } = await session.signedIn({ viewport: { width: 1280, height: 800 } })
  await call('mountArea', 'tasks')
  await page.waitForSelector('[data-part="task-lists"] [data-path="Tasks"]')
  return page
}

describe('task invitations in the inbox', () => {
  it('shows one pop-up for two mails of one task, and accepting removes both', async () => {
    const { uids } = (await control.post('tasks/invite', {
      user: 'alice',
      from: 'bob@example.test',
      uid: 'inv-1@example.test',
      summary: 'Review the budget',
      due: DUE,
      priority: 1,
      count: 2,
    })) as { uids: number[] }
    expect(uids).toHaveLength(2)
    // the scanner starts with the session: the pop-up comes without the task lists loaded
    const { page, call } = await session.signedIn({ viewport: { width: 1280, height: 800 } })
    await call('mountArea', 'popup')
    await page.waitForSelector('[data-part="task-notice"]')
    expect(await call('listedTasks')).toEqual([])
    expect(await page.locator('[data-part="task-notice"]').count()).toBe(1)
    expect(await page.textContent('[data-part="task-notice"]')).toContain('Review the budget')
    expect(await page.locator('[data-part="more-notices"]').count()).toBe(0)

    await page.click('[data-part="task-notice"] [data-answer="ACCEPTED"]')
    await page.waitForSelector('[data-part="task-notice"]', { state: 'detached' })
    const left = (await inbox('alice')).map((m) => m.uid)
    expect(left.filter((uid) => uids.includes(uid))).toEqual([])
    const [task] = (await stored('alice')).filter((t) => t.uid === 'inv-1@example.test')
    expect(task?.attendees).toContainEqual({ email: 'alice@example.test', partstat: 'ACCEPTED' })
    await call('mountArea', 'tasks')
    await page.waitForSelector('[data-task="Review the budget"]')
  })

  it('counts the other waiting invitations and dismisses without answering', async () => {
    for (const n of [1, 2, 3]) {
      await control.post('tasks/invite', {
        user: 'alice',
        uid: `wait-${n}@example.test`,
        summary: `Waiting ${n}`,
        due: DUE,
      })
    }
    const page = await tasksOpen()
    await page.waitForSelector('[data-part="more-notices"]')
    expect((await page.textContent('[data-part="more-notices"]'))?.trim()).toBe(
      '2 more invitations pending',
    )
    await page.click('[data-part="task-notice"] [data-action="dismiss"]')
    await page.waitForSelector('[data-part="more-notices"]:has-text("1 more invitation pending")')
    expect((await inbox('alice')).length).toBeGreaterThanOrEqual(3)
  })
})

describe("an assignee's update", () => {
  it('sends the answer IN-PROCESS with the new progress and never publishes', async () => {
    await control.post('tasks/invite', {
      user: 'alice',
      uid: 'assigned-1@example.test',
      summary: 'Write the report',
      due: DUE,
    })
    const page = await tasksOpen()
    await page.click('[data-part="task-notice"] [data-answer="ACCEPTED"]')
    await page.click('[data-task="Write the report"]')
    await page.waitForSelector('[data-part="task-response"] [data-part="own-answer"]')

    const since = await lastSeq()
    await page.click('[data-part="task-details"] [data-action="edit"]')
    await page.$eval('[data-field="progress"]', (input: HTMLInputElement) => {
      input.value = '40'
      input.dispatchEvent(new Event('input', { bubbles: true }))
    })
    await page.click('[data-part="task-editor"] [data-action="save"]')
    await page.waitForSelector('[data-part="task-details"] [data-part="progress"]:has-text("40%")')

    const ops = await opsSince(since)
    expect(ops).toContain('calendarAccept')
    expect(ops).not.toContain('calendarPublish')
    const accepted = (await control.log())
      .filter((e) => e.seq > since && e.ops.includes('calendarAccept'))
      .map((e) => e.body)
    expect(accepted.join('')).toContain('PARTSTAT="IN-PROCESS"')
    const [task] = (await stored('alice')).filter((t) => t.uid === 'assigned-1@example.test')
    expect(task).toMatchObject({ percent: '40', status: 'IN-PROCESS' })
    expect(task?.attendees).toContainEqual({ email: 'alice@example.test', partstat: 'IN-PROCESS' })
  })
})

describe("the organiser's tasks", () => {
  it('adds, completes, filters and deletes a task of its own', async () => {
    const page = await tasksOpen()
    await page.fill('[data-part="task-add"]', 'Buy stamps')
    await page.press('[data-part="task-add"]', 'Enter')
    await page.waitForSelector('[data-task="Buy stamps"]')
    const [created] = (await stored('alice')).filter((t) => t.summary === 'Buy stamps')
    expect(created).toMatchObject({ status: 'NEEDS-ACTION' })

    await page.click('[data-task="Buy stamps"] .tasks-toggle')
    await page.waitForSelector('[data-task="Buy stamps"] .tasks-summary.done')
    expect((await stored('alice')).find((t) => t.summary === 'Buy stamps')).toMatchObject({
      status: 'COMPLETED',
      percent: '100',
    })
    await page.click('[data-filter="active"]')
    await page.waitForSelector('[data-task="Buy stamps"]', { state: 'detached' })
    await page.click('[data-filter="completed"]')
    await page.click('[data-task="Buy stamps"]')
    await page.click('[data-part="task-details"] [data-action="delete"]')
    await page.waitForSelector('[data-task="Buy stamps"]', { state: 'detached' })
    expect((await stored('alice')).some((t) => t.summary === 'Buy stamps')).toBe(false)
  })
})
