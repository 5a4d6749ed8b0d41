// A message's files in Chromium against the groupware test server: an attachment saved into a
// folder of the user's storage chosen in the folder picker, and the message exported as a PDF by
// the office bridge's stand-in.
import { describe, expect, it } from 'vitest'
import { mailSession, nativeDownload } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/mailview/readerDriver.ts' })
const { control } = session

const REPORT = '%PDF-1.4 quarterly report bytes'

async function deliverReport(): Promise<void> {
  await control.post('mail/deliver', {
    user: 'alice',
    messages: [
      {
        mime: [
          'From: Dana Diaz <dana@example.test>',
          'To: alice@example.test',
          'Subject: Q3 report (final)',
          'Message-ID: <q3-1@example.test>',
          'MIME-Version: 1.0',
          'Content-Type: multipart/mixed; boundary="b1"',
          '',
          '--b1',
          'Content-Type: text/plain; charset=utf-8',
          '',
          'The numbers are in.',
          '--b1',
          'Content-Type: application/pdf; name="report.pdf"',
          'Content-Disposition: attachment; filename="report.pdf"',
          'Content-Transfer-Encoding: base64',
          '',
          Buffer.from(REPORT).toString('base64'),
          '--b1--',
          '',
        ].join('\r\n'),
      },
    ],
  })
}

async function messageOpen(prefs: Record<string, string> = {}) {
  await deliverReport()
  const p = await session.signedIn({
    viewport: { width: 1280, height: 800 },
    answers: {
      proxy_fetch_base64: nativeDownload,
      save_to_temp_and_open: (a) => `/tmp/zelvo/ViewFiles/${String(a.filename)}`,
    },
  })
  await p.call('mountView', { MarkAsReadTimeout: '-1', ...prefs })
  await p.page.click('.mail-row:has-text("Q3 report (final)")')
  await p.page.waitForSelector('.mail-attachment-open:has-text("report.pdf")')
  return p
}

const stored = async (path: string) =>
  Buffer.from(
    (await control.get<{ base64: string }>('files/file', { user: 'alice', path })).base64,
    'base64',
  ).toString('latin1')

describe('Save to Files', () => {
  it('writes the attachment into the chosen folder; the same name again fails and says why', async () => {
    await control.post('files/dir', { user: 'alice', path: 'Reports/2025', quiet: true })
    const { page } = await messageOpen()
    const picker = page.locator('[data-part="folder-picker"]')

    await page.click('[data-action="save-to-files"]')
    await picker.locator('.tree-row[data-path="/Reports"] .tree-twisty').click()
    await picker.locator('.tree-row[data-path="/Reports/2025"]').click()
    await picker.locator('[data-part="file-name"]').fill('q3.pdf')
    expect(await picker.locator('[data-part="save-to"]').textContent()).toContain(
      'Save to: /Reports/2025/q3.pdf',
    )
    await picker.locator('[data-part="file-name"]').press('Enter')
    await page.waitForSelector('.mail-attachment-note[role="status"]:text-is("Saved to Files")')
    expect(await stored('Reports/2025/q3.pdf')).toBe(REPORT)

    await page.click('[data-action="save-to-files"]')
    await picker.locator('.tree-row[data-path="/Reports"] .tree-twisty').click()
    await picker.locator('.tree-row[data-path="/Reports/2025"]').click()
    await picker.locator('[data-part="file-name"]').fill('q3.pdf')
    await picker.getByRole('button', { name: 'Save' }).click()
    await page.waitForSelector(
      '.mail-attachment-note[role="alert"]:text-is("Failed to save: file already exists")',
    )
  })

  it('Escape leaves the picker without writing anything', async () => {
    const { page } = await messageOpen()
    await page.click('[data-action="save-to-files"]')
    await page.locator('[data-part="file-name"]').press('Escape')
    await page.waitForSelector('[data-part="folder-picker"]', { state: 'detached' })
    const { files } = await control.get<{ files: { path: string }[] }>('files/state', {
      user: 'alice',
    })
    expect(files.map((f) => f.path)).not.toContain('report.pdf')
  })
})

describe('export as PDF', () => {
  it('is offered only with a bridge; its PDF holds the message and opens as "<subject>.pdf"', async () => {
    const p = await messageOpen()
    expect(await p.page.$('[data-action="save-pdf"]')).toBeNull()
    await p.page.close()

    const bridge = session.vexmo.info.HTTP_URL as string
    const { page, standIn } = await messageOpen({ WopiBridgeUrl: bridge })
    await page.click('[data-action="save-pdf"]')
    const opened = await standIn.waitForCall('save_to_temp_and_open')
    expect(opened.args).toMatchObject({
      filename: 'Q3 report _final_.pdf',
      mimeType: 'application/pdf',
    })
    const pdf = Buffer.from(String(opened.args.base64Data), 'base64').toString('latin1')
    expect(pdf).toMatch(/^%PDF-1\.4/)
    expect(pdf).toContain('(Subject:Q3 report \\(final\\)) Tj')
    expect(pdf).toContain('(The numbers are in.) Tj')
    const asked = (await control.log()).filter((e) => e.ops.includes('retrieveURL'))
    expect(asked.map((e) => e.body).join('\n')).toMatch(
      new RegExp(
        `url="${bridge}/convert-to-pdf"[^>]*timeout="15"|timeout="15"[^>]*url="${bridge}/convert-to-pdf"`,
      ),
    )
  })
})
