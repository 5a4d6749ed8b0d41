// Task files in Chromium against the groupware test server: the organiser fills a task's folder
// from the device and from their own files and opens it to a participant; a participant sees the
// organiser's folder and adds to it, and a marker naming any other folder is not followed.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { mailSession } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/tasks/tasksDriver.ts' })
const { control } = session

interface StorageState {
  files: { path: string; size: number }[]
  attrs: Record<string, { acl: { user: string; rights: string }[] }>
}
const storage = (user: string) => control.get<StorageState>('files/state', { user })
const stored = (user: string) =>
  control.get<{ summary: string; description: string }[]>('tasks/state', {
    user,
    mailbox: 'Tasks',
  })

const DUE = (() => {
  const d = new Date(Date.now() + 5 * 86_400_000)
  return `${d.getFullYear()}${String(d.getMonth() + 1).padStart(2, '0')}${String(d.getDate()).padStart(2, '0')}T120000`
})()

async function tasksOpen(office = false): Promise<Page> {
  const { page, call } = await session.signedIn({ viewport: { width: 1280, height: 800 } })
  if (office) expect(await call('setUpOffice', 'alice', session.password('alice'))).toBe(true)
  await call('mountArea', 'tasks')
  await page.waitForSelector('[data-part="task-lists"] [data-path="Tasks"]')
  return page
}

describe("the organiser's task files", () => {
  it('adds a device file and an own file, opens the folder to the participant', async () => {
    await control.post('files/write', { user: 'alice', path: 'budget.txt', text: 'sums' })
    const page = await tasksOpen()
    await page.fill('[data-part="task-add"]', 'Plan the trip')
    await page.press('[data-part="task-add"]', 'Enter')
    await page.click('[data-task="Plan the trip"]')
    await page.click('[data-part="task-details"] [data-action="edit"]')
    const editor = page.locator('[data-part="task-editor"]')
    await editor.locator('[data-field="attendee"]').fill('bob@example.test')
    await editor.locator('[data-action="add-attendee"]').click()
    await editor.locator('[data-field="files-writable"]').check()

    await editor.locator('[data-field="task-file-input"]').setInputFiles({
      name: 'route.txt',
      mimeType: 'text/plain',
      buffer: Buffer.from('north, then east'),
    })
    await editor.locator('[data-file="route.txt"]').waitFor()
    await editor.locator('[data-action="add-own-file"]').click()
    await page.click('[data-part="file-picker"] [data-pick="/budget.txt"]')
    await editor.locator('[data-file="budget.txt"]').waitFor()
    await editor.locator('[data-action="save"]').click()

    const details = page.locator('[data-part="task-details"]')
    await details.locator('[data-part="task-files"] [data-file="budget.txt"]').waitFor()
    expect(await details.locator('[data-part="task-files"] [data-file]').count()).toBe(2)

    const folder = 'Task Attachments/Plan the trip'
    const state = await storage('alice')
    expect(state.files.map((f) => f.path)).toEqual(
      expect.arrayContaining([`${folder}/route.txt`, `${folder}/budget.txt`, 'budget.txt']),
    )
    expect(state.attrs[folder]?.acl).toEqual([{ user: 'bob@example.test', rights: 'lrw' }])
    const [task] = (await stored('alice')).filter((t) => t.summary === 'Plan the trip')
    expect(task?.description).toContain(`[taskfiles:~alice/${folder}|rw]`)
    expect(task?.description).toContain(
      `/filebrowser.wzqk?subDir=${encodeURIComponent(`~alice/${folder}`)}`,
    )
    expect(task?.description).not.toContain('https://localhost/')
  })
})

describe("a participant's view of the organiser's files", () => {
  it("lists and adds to the organiser's folder, and ignores a marker of another folder", async () => {
    const folder = 'Task Attachments/Trip'
    await control.post('files/write', { user: 'bob', path: `${folder}/map.txt`, text: 'map' })
    await control.post('files/write', { user: 'bob', path: 'Private/secret.txt', text: 'no' })
    await control.post('files/attrs', {
      user: 'bob',
      path: folder,
      acl: [{ user: 'alice@example.test', rights: 'lrw' }],
    })
    for (const [uid, summary, marker] of [
      ['trip@example.test', 'Pack for the trip', `~bob/${folder}|rw`],
      ['secret@example.test', 'Read the secret', '~bob/Private|rw'],
    ]) {
      await control.post('tasks/invite', {
        user: 'alice',
        uid,
        summary,
        due: DUE,
        description: `Shared files\\n[taskfiles:${marker}]`,
      })
    }
    const page = await tasksOpen()
    const summaries = ['Pack for the trip', 'Read the secret']
    for (let left = summaries.length; left > 0; left -= 1) {
      const shown = (await page.locator('[data-part="task-notice"]').textContent()) ?? ''
      const summary = summaries.find((s) => shown.includes(s))
      expect(summary).toBeDefined()
      const notice = page.locator(`[data-part="task-notice"]:has-text("${summary}")`)
      await notice.locator('[data-answer="ACCEPTED"]').click()
      await notice.waitFor({ state: 'detached' })
    }

    await page.click('[data-task="Pack for the trip"]')
    const files = page.locator('[data-part="task-details"] [data-part="task-files"]')
    await files.locator('[data-file="map.txt"]').waitFor()
    await files.locator('[data-field="task-file-input"]').setInputFiles({
      name: 'tickets.txt',
      mimeType: 'text/plain',
      buffer: Buffer.from('two seats'),
    })
    await files.locator('[data-file="tickets.txt"]').waitFor()
    expect((await storage('bob')).files.map((f) => f.path)).toContain(`${folder}/tickets.txt`)

    await page.click('[data-task="Read the secret"]')
    await page.waitForSelector('[data-part="task-details"] .task-details-title:has-text("secret")')
    expect(await page.locator('[data-part="task-details"] [data-part="task-files"]').count()).toBe(
      0,
    )
  })
})

describe('editing a task file', () => {
  it("offers Edit for an office document and opens the organiser's file in the editor", async () => {
    const folder = 'Task Attachments/Report'
    await control.post('files/write', { user: 'bob', path: `${folder}/brief.docx`, text: 'v1' })
    await control.post('files/write', { user: 'bob', path: `${folder}/notes.txt`, text: 'n' })
    await control.post('files/attrs', {
      user: 'bob',
      path: folder,
      acl: [{ user: 'alice@example.test', rights: 'lrw' }],
    })
    await control.post('tasks/invite', {
      user: 'alice',
      uid: 'report@example.test',
      summary: 'Review the brief',
      due: DUE,
      description: `Files\\n[taskfiles:~bob/${folder}|rw]`,
    })
    const base = session.vexmo.info.HTTP_URL as string
    for (const node of ['CollaboraUrl', 'WopiBridgeUrl'])
      await control.post('prefs', { user: 'alice', node, value: base })
    const page = await tasksOpen(true)
    const notice = page.locator('[data-part="task-notice"]')
    await notice.locator('[data-answer="ACCEPTED"]').click()
    await notice.waitFor({ state: 'detached' })
    await page.click('[data-task="Review the brief"]')
    const files = page.locator('[data-part="task-details"] [data-part="task-files"]')
    await files.locator('[data-file="brief.docx"]').waitFor()
    expect(await files.locator('[data-file="notes.txt"] [data-action="edit-file"]').count()).toBe(0)

    await files.locator('[data-file="brief.docx"] [data-action="edit-file"]').click()
    await page.waitForSelector('.collabora-modal [data-testid="editor-status"]:text-is("Editing")')
    const opened = await control.get<{ opens: { wopiSrc: string; permission: string }[] }>(
      'files/office',
    )
    expect(opened.opens.at(-1)?.permission).toBe('edit')
    expect(decodeURIComponent(opened.opens.at(-1)?.wopiSrc ?? '')).toMatch(
      /\/private\/\$CollaboraTemp\/\d+_brief\.docx$/,
    )
    const locks = (
      await control.get<{ locks: Record<string, { holder: string }> }>('files/state', {
        user: 'bob',
      })
    ).locks
    expect(locks[`${folder}/brief.docx`]).toMatchObject({ holder: 'alice' })
  })
})
