// Sending and drafts through the groupware test server: the EMail tree turned into MIME there.
import { cpSync, mkdirSync, rmSync } from 'node:fs'
import { join } from 'node:path'
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { engineDir } from '../../unit/engine/engineFiles'
import { BridgeStandIn } from '../support/bridgeStandIn'
import { openBrowser, type Browser } from '../support/chromium'
import { webDir } from '../support/paths'
import { callExport, startSourceServer, type SourceServer } from '../support/sourceServer'
import { Control, proxyAnswers, startVexmo, type Vexmo } from '../protocol/vexmoPeer'

const driver = '/tests/browser/mailview/viewDriver.ts'
const engineServed = `node_modules/.zelvo-test-engine-${process.pid}`
const engineCopy = join(webDir, engineServed)

let browser: Browser
let source: SourceServer
let vexmo: Vexmo
let control: Control
const pages: Page[] = []

beforeAll(async () => {
  mkdirSync(engineCopy, { recursive: true })
  for (const f of ['zelvo_engine.js', 'zelvo_engine_bg.wasm'])
    cpSync(join(engineDir, f), join(engineCopy, f))
  vexmo = startVexmo()
  control = new Control(vexmo.info.CONTROL_URL as string)
  source = await startSourceServer()
  browser = await openBrowser()
})

afterAll(async () => {
  await browser?.close()
  await source?.close()
  vexmo?.stop()
  rmSync(engineCopy, { recursive: true, force: true })
})

afterEach(async () => {
  while (pages.length > 0) await pages.pop()?.close()
  await control.post('reset')
})

async function signedIn(mount = false) {
  const page = await browser.context.newPage()
  pages.push(page)
  await BridgeStandIn.install(page, {
    answers: {
      ...proxyAnswers(vexmo.info.CA_FILE as string),
      blob_read: (a) => {
        throw new Error(`blob_read ${String(a.key)}: No such file or directory (os error 2)`)
      },
    },
  })
  await page.goto(source.url())
  const call = async <T>(name: string, ...args: unknown[]): Promise<T> => {
    const out = await callExport(page, driver, name, args)
    if (!out.ok) throw new Error(`${name}: ${out.error}`)
    return out.value as T
  }
  await call(
    'signIn',
    vexmo.info.HTTP_URL,
    'alice',
    vexmo.info.PASS ?? 'alice-secret',
    false,
    engineServed,
  )
  if (mount) await call('mountView', { MarkAsReadTimeout: '-1' })
  return { page, call }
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
