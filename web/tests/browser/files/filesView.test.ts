// The files view in Chromium against the groupware test server: a folder painted from the files
// index with no attribute requests, uploads, renames, deletes, new documents, links, guest uploads
// and a hub push updating a shown item.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { mailSession, nativeDownload, until, type MailPage } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/files/filesDriver.ts', sqlJs: true })

const files = (name: string, body: Record<string, unknown>) =>
  session.control.post(`files/${name}`, { user: 'alice', ...body })

interface Shown {
  path: string
  isLocked: boolean
  lockedBy: string
  hasACL: boolean
  hasPublicLink: boolean
}

interface StorageState {
  tree: { path: string; type?: string }[] | Record<string, unknown>
  attrs?: Record<string, { accessPwd?: string; customAttr?: Record<string, string> }>
  locks?: Record<string, unknown>
}

async function seed(): Promise<void> {
  await files('dir', { path: 'Docs', quiet: true })
  await files('write', { path: 'Docs/plan.txt', text: 'plan', quiet: true })
  await files('write', { path: 'notes.txt', text: 'hello', quiet: true })
  await files('write', { path: 'budget.xlsx', text: 'x', quiet: true })
  await files('attrs', { path: 'notes.txt', accessPwd: 'Secret12' })
  await files('attrs', { path: 'Docs', acl: [{ user: 'bob@example.test', rights: 'lr' }] })
  await files('lock', { path: 'budget.xlsx', by: 'bob', seconds: 600 })
}

async function opened(options: Parameters<typeof session.signedIn>[0] = {}): Promise<MailPage> {
  const p = await session.signedIn({
    ...options,
    answers: { download_file_base64: nativeDownload, ...options.answers },
  })
  const started = await p.call<{ indexReady: boolean }>('startFiles')
  expect(started.indexReady).toBe(true)
  await p.call('mountFiles')
  await p.page.waitForSelector('[data-testid="files-items"], [data-testid="files-empty"]')
  return p
}

const shown = (p: MailPage) => p.call<Shown[]>('shownItems')

const attrReads = async () =>
  (await session.control.log()).filter((e) => e.ops.includes('fileAttrRead')).length

async function itemMenu(page: Page, path: string, entry: string): Promise<void> {
  await page.click(`.file-item[data-path="${path}"]`, { button: 'right' })
  await page.getByRole('menuitem', { name: entry, exact: true }).click()
}

describe('a folder with an index', () => {
  it('"/" is painted from the index: marks shown, no attribute requests', async () => {
    await seed()
    const p = await opened()
    const items = await until(
      async () => {
        const seeded = ['/Docs', '/budget.xlsx', '/notes.txt']
        const list = (await shown(p)).filter((i) => seeded.includes(i.path))
        return list.length === 3 ? list : null
      },
      'the root listed',
      30000,
    )
    expect(items.map((i) => i.path)).toEqual(['/Docs', '/budget.xlsx', '/notes.txt'])
    expect(items).toEqual([
      { path: '/Docs', isLocked: false, lockedBy: '', hasACL: true, hasPublicLink: false },
      expect.objectContaining({ path: '/budget.xlsx', isLocked: true, hasACL: false }),
      expect.objectContaining({ path: '/notes.txt', isLocked: false, hasPublicLink: true }),
    ])
    expect(await p.call<{ uncovered: number }>('folderState')).toMatchObject({ uncovered: 0 })
    expect(await attrReads()).toBe(0)
    await p.page.waitForSelector('.file-item[data-path="/budget.xlsx"] [data-mark="locked"]')
  })
})

describe('changing files', () => {
  it('uploads, renames, deletes and creates a document from a template', async () => {
    const p = await opened()
    const { page } = p
    await page.setInputFiles('[data-testid="upload-input"]', {
      name: 'report.txt',
      mimeType: 'text/plain',
      buffer: Buffer.from('quarterly'),
    })
    await page.waitForSelector('.file-item[data-path="/report.txt"]')
    const stored = await session.control.get<{ base64: string }>('files/file', {
      user: 'alice',
      path: 'report.txt',
    })
    expect(Buffer.from(stored.base64, 'base64').toString()).toBe('quarterly')

    await itemMenu(page, '/report.txt', 'Rename')
    await page.getByRole('dialog').getByRole('textbox').fill('final.txt')
    await page.getByRole('dialog').getByRole('button', { name: 'OK' }).click()
    await page.waitForSelector('.file-item[data-path="/final.txt"]')

    await itemMenu(page, '/final.txt', 'Delete')
    await page.getByRole('alertdialog').getByRole('button', { name: 'OK' }).click()
    await page.waitForSelector('.file-item[data-path="/final.txt"]', { state: 'detached' })

    await page.getByRole('button', { name: 'New' }).click()
    await page.getByRole('menuitem', { name: 'New Spreadsheet' }).click()
    await page.getByRole('dialog').getByRole('textbox').fill('Budget.xlsx')
    await page.getByRole('dialog').getByRole('button', { name: 'OK' }).click()
    await page.waitForSelector('.file-item[data-path="/Budget.xlsx"]')
    const doc = await session.control.get<{ base64: string }>('files/file', {
      user: 'alice',
      path: 'Budget.xlsx',
    })
    expect(Buffer.from(doc.base64, 'base64').subarray(0, 2).toString()).toBe('PK')
  })
})

describe('sharing', () => {
  it('a link writes an access password; guest uploads write their setting and the marker', async () => {
    await files('dir', { path: 'Drop', quiet: true })
    await files('write', { path: 'one.txt', text: '1', quiet: true })
    const p = await opened()
    const { page } = p
    await page.waitForSelector('.file-item[data-path="/one.txt"]')

    await itemMenu(page, '/one.txt', 'Share')
    await page.locator('input[name="public-link"]').check()
    await page.waitForSelector('[data-link="public"]')
    let state = await session.control.get<StorageState>('files/state', { user: 'alice' })
    expect(JSON.stringify(state)).toMatch(/"accessPwd":"[A-Za-z0-9]{8}"/)
    await page.getByRole('button', { name: 'Close' }).click()

    await itemMenu(page, '/Drop', 'Share')
    await page.locator('input[name="guest-uploads"]').check()
    await page.waitForSelector('[data-link="upload"]')
    state = await session.control.get<StorageState>('files/state', { user: 'alice' })
    const text = JSON.stringify(state)
    expect(text).toContain('"uploadEnabled":"1"')
    expect(text).toContain('Drop/allow_index')
  })
})

describe('pushes', () => {
  it('a filesChanged push patches the shown item: no listing, no attribute or index request', async () => {
    await files('write', { path: 'shared.txt', text: 's', quiet: true })
    const p = await opened()
    await p.page.waitForSelector('.file-item[data-path="/shared.txt"]')
    await p.page.waitForSelector('.file-item[data-path="/shared.txt"] [data-mark]', {
      state: 'detached',
    })
    // the folder tree's own reads (its root, then the shared folders) end before the push
    await expect
      .poll(async () => (await session.control.log()).some((e) => e.ops.includes('fileSubList')))
      .toBe(true)
    const before = Math.max(0, ...(await session.control.log()).map((e) => e.seq))
    await files('attrs', {
      path: 'shared.txt',
      acl: [{ user: 'carol@example.test', rights: 'lrw' }],
    })
    await files('lock', { path: 'shared.txt', by: 'bob', seconds: 600 })
    await p.page.waitForSelector('.file-item[data-path="/shared.txt"] [data-mark="locked"]')
    await p.page.waitForSelector('.file-item[data-path="/shared.txt"] [data-mark="acl"]')
    const ops = (await session.control.log()).filter((e) => e.seq > before).flatMap((e) => e.ops)
    expect(ops).not.toContain('fileList')
    expect(ops).not.toContain('fileAttrRead')
    expect(ops).not.toContain('taskStart')
  })
})
