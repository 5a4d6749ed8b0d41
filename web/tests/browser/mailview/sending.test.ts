// Sending and drafts through the groupware test server: the EMail tree turned into MIME there.
import { describe, expect, it } from 'vitest'
import { mailSession } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/mailview/viewDriver.ts' })
const { control } = session

async function signedIn(mount = false) {
  const opened = await session.signedIn({
    answers: {
      blob_read: (a) => {
        throw new Error(`blob_read ${String(a.key)}: No such file or directory (os error 2)`)
      },
    },
  })
  if (mount) await opened.call('mountView', { MarkAsReadTimeout: '-1' })
  return opened
}

type Stored = { messages: { uid: number; subject: string; flags: string[]; mime: string }[] }
const state = (user: string, mailbox: string) =>
  control.get<Stored>('mail/state', { user, mailbox })

describe('sending through the server', () => {
  it('replies with the thread headers, keeps Bcc off the delivered copy and removes the draft', async () => {
    await control.post('mail/deliver', {
      user: 'alice',
      messages: [
        {
          from: 'Bob Brown <bob@example.test>',
          subject: 'Budget',
          html: '<p>Numbers?</p>',
          text: 'Numbers?',
        },
      ],
    })
    const { call } = await signedIn()
    const { first } = await call<{ first: string }>('saveDraftTwice')
    const draft = (await state('alice', 'Drafts')).messages.at(-1)!
    const sent = await call<{ subject: string }>(
      'replyThroughServer',
      'Budget',
      ['tina@example.test'],
      String(draft.uid),
    )
    expect(sent.subject).toBe('Re: Budget')
    expect(first).toBeTruthy()

    const original = (await state('alice', 'INBOX')).messages.find((m) => m.subject === 'Budget')!
    const messageId = /Message-ID: (<[^>]+>)/i.exec(original.mime)![1]!
    const toBob = (await state('bob', 'INBOX')).messages.find((m) => m.subject === 'Re: Budget')!
    expect(toBob.mime).toContain(`In-Reply-To: ${messageId}`)
    expect(toBob.mime).toContain(`References: ${messageId}`)
    expect(toBob.mime).toMatch(/Content-Type: multipart\/alternative/)
    expect(toBob.mime).not.toMatch(/^Bcc:/im)
    const toTina = (await state('tina', 'INBOX')).messages.find((m) => m.subject === 'Re: Budget')!
    expect(toTina.mime).not.toMatch(/^Bcc:/im)
    expect(
      (await state('alice', 'Sent Items')).messages.some((m) => m.subject === 'Re: Budget'),
    ).toBe(true)
    expect((await state('alice', 'Drafts')).messages).toHaveLength(0)
    expect(
      (await state('alice', 'INBOX')).messages.find((m) => m.subject === 'Budget')!.flags,
    ).toContain('Answered')
  })

  it('a second save replaces the first draft', async () => {
    const { call } = await signedIn()
    const { first, second } = await call<{ first: string; second: string }>('saveDraftTwice')
    expect(second).not.toBe(first)
    const drafts = (await state('alice', 'Drafts')).messages
    expect(drafts.map((d) => String(d.uid))).toEqual([second])
    expect(drafts[0]!.mime).toContain('two')
  })

  it('an attachment that cannot be read stops the send', async () => {
    const { call } = await signedIn()
    const outcome = await call<string>('sendWithMissingStagedItem')
    expect(outcome).toMatch(/^Failed to attach lost\.pdf: blob_read clip_1_99/)
    expect(
      (await state('bob', 'INBOX')).messages.some((m) => m.subject === 'With a lost file'),
    ).toBe(false)
  })

  it('asks for a recipient before sending without To', async () => {
    const { page, call } = await signedIn(true)
    await call('openBlankComposer')
    await page.click('.composer button.btn-primary')
    expect(await page.textContent('.composer [role="alert"]')).toBe('Please enter a recipient')
  })
})
