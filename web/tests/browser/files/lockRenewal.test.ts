// The files view in Chromium while time passes: a held lock renewed on a short period until it is
// released.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { mailSession, until, type MailPage } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/files/filesDriver.ts', sqlJs: true })

interface StorageState {
  locks: Record<string, { holder: string; timeTill: string }>
}

const files = (name: string, body: Record<string, unknown>) =>
  session.control.post(`files/${name}`, { user: 'alice', ...body })
const lockOf = async (path: string) =>
  (await session.control.get<StorageState>('files/state', { user: 'alice' })).locks[path]
const lockRequests = async () =>
  (await session.control.log()).filter((e) => e.ops.includes('fileLock')).length

async function opened(): Promise<MailPage> {
  await files('write', { path: 'notes.txt', text: 'hello', quiet: true })
  await files('write', { path: 'report.txt', text: 'draft', quiet: true })
  const p = await session.signedIn()
  await p.call('startFiles')
  await p.call('mountFiles')
  await p.page.waitForSelector('.file-item[data-path="/report.txt"]')
  return p
}

async function itemMenu(page: Page, path: string, entry: string): Promise<void> {
  await page.click(`.file-item[data-path="${path}"]`, { button: 'right' })
  await page.getByRole('menuitem', { name: entry, exact: true }).click()
}

describe('a held lock', () => {
  it('is renewed on its period until it is released', async () => {
    const p = await opened()
    await p.call('lockRefreshEvery', 1500)
    await itemMenu(p.page, '/notes.txt', 'Lock')
    const first = await until(() => lockOf('notes.txt'), 'the lock taken')
    expect(first.holder).toBe('alice')
    const before = await lockRequests()
    // two renewals, each moving the lock's end on
    const renewed = await until(async () => {
      const lock = await lockOf('notes.txt')
      return (await lockRequests()) >= before + 2 && lock && lock.timeTill > first.timeTill
        ? lock
        : null
    }, 'two renewals')
    expect(renewed.holder).toBe('alice')

    await itemMenu(p.page, '/notes.txt', 'Unlock')
    await until(async () => !(await lockOf('notes.txt')), 'the lock released')
    expect(await p.call('holdsLock', '/notes.txt')).toBe(false)
  })
})
