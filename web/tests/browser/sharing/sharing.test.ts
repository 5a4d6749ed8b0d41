// Sharing and polls in Chromium against the groupware test server: a task list shared from its
// menu mails the grantee a subscribe request, "none" takes the access away and mails nothing;
// the grantee finds a shared list and subscribes; a vote written by the gateway survives the
// organiser's own vote; a vote that cannot be saved is shown as failed and taken back.
import { describe, expect, it } from 'vitest'
import { mailSession } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/sharing/sharingDriver.ts' })
const { control } = session

interface SentMail {
  sender: string
  subject: string
  mime: string
}
const mailsTo = (to: string) => control.get<SentMail[]>('calendar/mails', { to })

/** A header as the server keeps it, its encoded words decoded. */
const decoded = (header: string) =>
  header.replace(/=\?utf-8\?B\?([^?]*)\?=/gi, (_all, b64: string) =>
    Buffer.from(b64, 'base64').toString('utf8'),
  )

interface PollRow {
  email: string
  votes: Record<string, string>
  responded: boolean
}
interface PollFile {
  id: string
  slots: { id: string }[]
  participants: PollRow[]
}

describe('sharing a task list', () => {
  it('mails a subscribe request with the rights; "none" removes them and mails nothing', async () => {
    const { page, call } = await session.signedIn({ viewport: { width: 1280, height: 800 } })
    await call('mountTasks')
    await page.waitForSelector('[data-part="task-lists"] [data-path="Tasks"]')

    await page.click('[data-part="task-lists"] [data-path="Tasks"]', { button: 'right' })
    await page.click('.class-tree-menu [data-action="share"]')
    await page.waitForSelector('[data-part="share-dialog"] .field-hint')
    await page.selectOption('[data-field="share-preset"]', 'readWrite')
    await page.fill('[data-field="share-user"] input', 'bob@example.test')
    await page.press('[data-field="share-user"] input', 'Enter')
    await page.waitForSelector('[data-pattern="bob@example.test"]')

    const [mail, ...more] = await mailsTo('bob@example.test')
    expect(more).toEqual([])
    expect(mail!.subject).toBe('Access Control List: Tasks')
    expect(mail!.mime).toContain('<request>mailboxSubscribe</request>')
    expect(mail!.mime).toContain('<params>~alice/Tasks</params>')
    expect(await page.inputValue('[data-pattern="bob@example.test"] select')).toBe('readWrite')

    await page.selectOption('[data-pattern="bob@example.test"] select', 'none')
    await page.waitForSelector('[data-pattern="bob@example.test"]', { state: 'detached' })
    await page.waitForSelector('[data-part="share-dialog"] .field-hint')
    expect(await mailsTo('bob@example.test')).toHaveLength(1)

    // bob no longer sees the list
    const bob = await session.signedIn({ user: 'bob' })
    expect(
      await bob.page.evaluate(
        "import('/src/services/sharing/subscriptions.ts').then((m) => m.sharedMailboxesOf('alice'))",
      ),
    ).toEqual([])
  })
})

describe('subscribing', () => {
  it("finds a user's shared task list, subscribes and unsubscribes", async () => {
    const alice = await session.signedIn()
    await alice.page.evaluate(
      "import('/src/services/sharing/share.ts').then((m) => m.setOwnRights('Tasks', 'bob', 'lrs'))",
    )

    const { page, call } = await session.signedIn({ user: 'bob' })
    await call('mountTasks')
    await page.click('[data-part="task-lists"] [data-path="Tasks"]', { button: 'right' })
    await page.click('.class-tree-menu [data-action="subscribe"]')
    await page.waitForSelector('[data-part="subscribe-dialog"] .field-hint')
    await page.fill('[data-field="subscribe-user"]', 'alice')
    await page.press('[data-field="subscribe-user"]', 'Enter')
    await page.click('[data-found="~alice/Tasks"] [data-action="subscribe"]')
    await page.waitForSelector('[data-subscription="~alice/Tasks"]')
    await page.waitForSelector('[data-found="~alice/Tasks"] [data-action="unsubscribe"]')

    await page.click('[data-subscription="~alice/Tasks"] [data-action="unsubscribe"]')
    await page.waitForSelector('[data-found="~alice/Tasks"] [data-action="subscribe"]')
    expect(await page.locator('[data-subscription]').count()).toBe(0)
  })
})

describe('poll votes', () => {
  it('keep a vote the gateway wrote after the poll was read', async () => {
    const { page, call } = await session.signedIn({ viewport: { width: 1280, height: 800 } })
    const sent = await call<PollFile>('makePoll', 'Offsite', [
      { email: 'bob@example.test', internal: true },
      { email: 'carol@partner.example', internal: false },
    ])
    const invitations = await mailsTo('carol@partner.example')
    expect(invitations.map((m) => decoded(m.subject))).toEqual([
      '📅 Offsite — Please vote on a time',
    ])
    expect(invitations[0]!.mime).toContain(`/sys/zelvogw.wzqk/poll/~alice/${sent.id}/pwd/`)

    const [listed] = await call<PollFile[]>('ownPolls')
    await call('mountPoll', listed, true)
    const [first, second] = sent.slots.map((s) => s.id)
    await control.post('calendar/vote', {
      owner: 'alice',
      poll: sent.id,
      email: 'carol@partner.example',
      votes: { [first!]: 'preferred', [second!]: 'unavailable' },
    })

    await page.click(`[data-vote="${second}:preferred"]`)
    await page.waitForFunction("window.pollEvents.value.includes('updated')")
    const stored = await call<PollFile>('readPoll', { owner: '', id: sent.id })
    expect(stored.participants.map((p) => [p.email, p.votes, p.responded])).toEqual([
      ['alice', { [first!]: 'available', [second!]: 'preferred' }, true],
      ['bob@example.test', {}, false],
      ['carol@partner.example', { [first!]: 'preferred', [second!]: 'unavailable' }, true],
    ])
    // the view shows the gateway's vote with the own one
    expect(await page.textContent(`[data-cell="carol@partner.example:${first}"]`)).toContain('★')

    // bob may not write into alice's storage: the failure is shown and his vote taken back
    const bob = await session.signedIn({ user: 'bob' })
    await bob.call('mountPoll', stored, false, { owner: 'alice', id: sent.id })
    await bob.page.click(`[data-vote="${first}:available"]`)
    await bob.page.waitForSelector('[data-part="poll-error"]')
    expect(await bob.page.getAttribute(`[data-vote="${first}:available"]`, 'aria-pressed')).toBe(
      'false',
    )
    const after = await call<PollFile>('readPoll', { owner: '', id: sent.id })
    expect(after.participants[1]!.votes).toEqual({})
  })
})
