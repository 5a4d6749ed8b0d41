// In Chromium against the groupware test server: an encrypted mailbox that the server refuses
// until the S/MIME key is unlocked, and the attachment tiles of an attachment search.
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { mailSession, nativeDownload } from '../support/mailSession'

const shots = process.env.ZELVO_SCREENSHOTS
const session = mailSession({ driver: '/tests/browser/mailview/readerDriver.ts' })

const PDF = Buffer.from('%PDF-1.4\n% tiny\n').toString('base64')
const PNG =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC'

/** A message with files: [file name, type, base64 body, content id when placed inline]. */
function withFiles(subject: string, from: string, files: [string, string, string, string?][]) {
  const parts = [
    'Content-Type: text/html; charset=utf-8\r\n\r\n<p>See the files.</p>',
    ...files.map(([name, type, body, cid]) =>
      [
        `Content-Type: ${type}; name="${name}"`,
        'Content-Transfer-Encoding: base64',
        cid
          ? `Content-Disposition: inline; filename="${name}"\r\nContent-ID: <${cid}>`
          : `Content-Disposition: attachment; filename="${name}"`,
        '',
        body,
      ].join('\r\n'),
    ),
  ]
  return [
    `From: ${from}`,
    'To: Alice Adams <alice@example.test>',
    `Subject: ${subject}`,
    `Date: ${new Date().toUTCString()}`,
    `Message-ID: <${subject.replace(/\W/g, '')}@example.test>`,
    'MIME-Version: 1.0',
    'Content-Type: multipart/mixed; boundary="b1"',
    '',
    ...parts.map((p) => `--b1\r\n${p}`),
    '--b1--',
  ].join('\r\n')
}

async function deliverFiles() {
  return (await session.control.post('mail/deliver', {
    user: 'alice',
    messages: [
      {
        mime: withFiles('Quarterly figures', 'Carol Chen <carol@example.test>', [
          ['Q3 report.pdf', 'application/pdf', PDF],
          ['figures.xlsx', 'application/vnd.ms-excel', PDF],
        ]),
      },
      {
        mime: withFiles('Signed scan', 'Dana Diaz <dana@example.test>', [
          ['logo.png', 'image/png', PNG, 'logo1'],
          ['scan.pdf', 'application/pdf', PDF],
        ]),
      },
      { subject: 'No files here', text: 'pdf in the text only' },
    ],
  })) as { uids: number[] }
}

async function viewOpen() {
  const p = await session.signedIn({
    viewport: { width: 1400, height: 860 },
    answers: {
      download_and_open: { value: null },
      download_file_base64: nativeDownload,
    },
  })
  await p.call('mountView', { MarkAsReadTimeout: '-1' })
  await p.page.waitForSelector('.mail-row')
  return p
}

const rowSubjects = (page: Page) =>
  page.$$eval('.mail-row', (rows) => rows.map((r) => r.textContent ?? ''))

describe('an encrypted mailbox', () => {
  it('asks for the key password, refuses a wrong one and loads the folder with the right one', async () => {
    await session.control.post('mail/encrypted', { user: 'alice', mailbox: 'Vault' })
    await session.control.post('mail/deliver', {
      user: 'alice',
      mailbox: 'Vault',
      messages: [{ subject: 'Vault note', text: 'kept safe' }],
    })
    const { page } = await viewOpen()
    await page.click('[data-path="Vault"]')
    const dialog = '[data-part="mailbox-unlock"]'
    await page.waitForSelector(dialog)
    expect(await page.textContent(dialog)).toContain(
      'This folder is encrypted. Enter your password to unlock it.',
    )
    // the refused folder shows none of the folder before it
    await expect.poll(() => rowSubjects(page)).toEqual([])
    expect(await page.evaluate(() => document.activeElement?.getAttribute('name'))).toBe(
      'mailbox-password',
    )

    await page.fill('[name="mailbox-password"]', 'guess')
    await page.press('[name="mailbox-password"]', 'Enter')
    await page.waitForSelector(`${dialog} [role="alert"]`)
    expect(await page.textContent(`${dialog} [role="alert"]`)).toBe(
      'Failed to unlock the S/MIME key. Check the password.',
    )
    // the field keeps the keyboard, its text chosen for typing over
    expect(
      await page.evaluate(() => {
        const input = document.activeElement as HTMLInputElement
        return [input.name, input.selectionStart, input.selectionEnd]
      }),
    ).toEqual(['mailbox-password', 0, 5])

    await page.fill('[name="mailbox-password"]', 'smime-secret')
    await page.click(`${dialog} button[type="submit"]`)
    await page.waitForSelector(dialog, { state: 'detached' })
    await expect.poll(() => rowSubjects(page)).toHaveLength(1)
    expect((await rowSubjects(page))[0]).toContain('Vault note')
  })

  it('closes on Escape and asks again when the folder is picked again', async () => {
    await session.control.post('mail/encrypted', { user: 'alice', mailbox: 'Vault' })
    const { page } = await viewOpen()
    await page.click('[data-path="Vault"]')
    await page.waitForSelector('[data-part="mailbox-unlock"]')
    await page.keyboard.press('Escape')
    await page.waitForSelector('[data-part="mailbox-unlock"]', { state: 'detached' })
    await page.click('[data-path="Vault"]')
    await page.waitForSelector('[data-part="mailbox-unlock"]')
  })
})

describe('the attachment tiles', () => {
  it('show the matching files of the found messages and open them as the reader does', async () => {
    const { uids } = await deliverFiles()
    const { page, standIn } = await viewOpen()
    await page.click('.mail-row:has-text("Welcome 3")')
    await page.click('[data-action="search"]')
    await page.click('[data-mode="attachment"]')
    await page.click('[data-group="pdf"]')
    await page.click('.mail-search button[type="submit"]')

    const tiles = '[data-part="attachment-tiles"] .mail-tile'
    await expect
      .poll(() => page.$$eval(`${tiles} .mail-tile-name`, (n) => n.map((x) => x.textContent)))
      .toEqual(expect.arrayContaining(['Q3 report.pdf', 'scan.pdf']))
    const names = await page.$$eval(`${tiles} .mail-tile-name`, (n) => n.map((x) => x.textContent))
    expect(names).toHaveLength(2)
    const scan = page.locator(tiles, { hasText: 'scan.pdf' })
    expect(await scan.locator('.mail-tile-source').textContent()).toContain('Signed scan')
    expect(await scan.locator('.mail-tile-source').textContent()).toContain('Dana Diaz')
    expect(await scan.getAttribute('data-kind')).toBe('pdf')

    // the keyboard reaches the tiles and opens one
    await page.focus(`${tiles} .mail-tile-open >> nth=0`)
    await page.keyboard.press('End')
    const last = await page.evaluate(() => document.activeElement?.textContent ?? '')
    expect(last).toContain(names[1])
    await page.keyboard.press('Home')
    await page.keyboard.press('ArrowRight')
    expect(await page.evaluate(() => document.activeElement?.textContent ?? '')).toContain(names[1])
    await scan.locator('.mail-tile-open').focus()
    await page.keyboard.press('Enter')
    const opened = await standIn.waitForCall('download_and_open')
    expect(opened.args).toMatchObject({ filename: 'scan.pdf', mimeType: 'application/pdf' })
    expect(String(opened.args.url)).toMatch(
      new RegExp(`/Session/[^/]+/MIME/INBOX-MM-1/${uids[1]}-3-B/scan\\.pdf$`),
    )

    // the message a tile came from opens in the reader, and the tiles come back
    await scan.locator('[data-action="open-message"]').click()
    await page.waitForFunction(
      () => document.querySelector('.mail-reader-subject')?.textContent === 'Signed scan',
    )
    await page.click('[data-action="back-to-tiles"]')
    await page.waitForSelector('[data-part="attachment-tiles"]')
  })
})

describe('the pictures of image tiles', () => {
  it('come through the native download, and only image files are tiled', async () => {
    await session.control.post('mail/deliver', {
      user: 'alice',
      messages: [
        {
          mime: withFiles('Holiday photos', 'Carol Chen <carol@example.test>', [
            ['beach.png', 'image/png', PNG],
            ['notes.bmp.txt', 'text/plain', PDF],
          ]),
        },
      ],
    })
    const { page, standIn } = await viewOpen()
    await page.click('[data-action="search"]')
    await page.click('[data-mode="attachment"]')
    await page.click('[data-group="jpg"]')
    await page.click('.mail-search button[type="submit"]')
    const picture = await page.waitForSelector(
      '.mail-tile[data-kind="image"] img.mail-tile-picture',
    )
    await page.waitForFunction((img) => (img as HTMLImageElement).naturalWidth === 1, picture)
    expect(await picture.getAttribute('src')).toMatch(/^blob:/)
    const fetched = await standIn.waitForCall('download_file_base64', (c) =>
      String(c.args.url).endsWith('/beach.png'),
    )
    expect(String(fetched.args.url)).toMatch(/\/MIME\/INBOX-MM-1\/\d+-2-B\/beach\.png$/)
    expect(await page.$$eval('.mail-tile', (t) => t.length)).toBe(1)
  })
})

describe('screens', () => {
  async function both(
    page: Page,
    call: (n: string, ...a: unknown[]) => Promise<unknown>,
    name: string,
  ) {
    await call('setDark', false)
    await page.screenshot({ path: join(shots!, `${name}-light.png`) })
    await call('setDark', true)
    await page.waitForFunction(() => document.documentElement.classList.contains('dark'))
    await page.screenshot({ path: join(shots!, `${name}-dark.png`) })
    await call('setDark', false)
  }

  it.skipIf(!shots)(
    'the unlock dialog and the attachment tiles',
    async () => {
      await session.control.post('mail/encrypted', { user: 'alice', mailbox: 'Vault' })
      await deliverFiles()
      await session.control.post('mail/deliver', {
        user: 'alice',
        messages: [
          {
            mime: withFiles(
              'Board pack for the meeting on Thursday with a long subject',
              'Erin Evans <erin@example.test>',
              [
                [
                  'Board pack - final version with comments from legal and finance.pdf',
                  'application/pdf',
                  PDF,
                ],
                ['Agenda.pdf', 'application/pdf', PDF],
              ],
            ),
          },
        ],
      })
      const { page, call } = await viewOpen()
      await page.click('[data-path="Vault"]')
      await page.waitForSelector('[data-part="mailbox-unlock"]')
      await page.fill('[name="mailbox-password"]', 'guess')
      await page.press('[name="mailbox-password"]', 'Enter')
      await page.waitForSelector('[data-part="mailbox-unlock"] [role="alert"]')
      await both(page, call, 'mailbox-unlock')
      await page.keyboard.press('Escape')
      await page.click('[data-path="INBOX"]')
      await page.click('[data-action="search"]')
      await page.click('[data-mode="attachment"]')
      await page.click('[data-group="pdf"]')
      await page.click('.mail-search button[type="submit"]')
      await expect.poll(() => page.$$eval('.mail-tile', (t) => t.length)).toBe(4)
      await page.focus('.mail-tile-open >> nth=1')
      await page.keyboard.press('ArrowRight')
      await both(page, call, 'attachment-tiles')
    },
    180_000,
  )
})
