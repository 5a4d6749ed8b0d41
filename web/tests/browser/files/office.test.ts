// Office documents in Chromium against the groupware test server and its office stand-ins: the
// editor's address, saving a copy back, a file someone else locked, closing, and messages that
// come from anywhere but the editor.
import { describe, expect, it } from 'vitest'
import type { Frame } from 'playwright-core'
import { mailSession, until, type MailPage } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/files/officeDriver.ts', sqlJs: true })

interface Editor {
  id: string
  status: string
  readOnly: boolean
  url: string
  copy: string
  minimized: boolean
}
interface StorageState {
  files: { path: string }[]
  locks: Record<string, { owner: string; holder: string }>
}
interface OfficeLog {
  opens: { wopiSrc: string; user: string | null; permission: string; lang: string }[]
  messages: { wopiSrc: string; message: { MessageId: string } }[]
}

const files = (name: string, body: Record<string, unknown>) =>
  session.control.post(`files/${name}`, { user: 'alice', ...body })
const storage = () => session.control.get<StorageState>('files/state', { user: 'alice' })
const officeLog = () => session.control.get<OfficeLog>('files/office')
const fileText = async (path: string) =>
  Buffer.from(
    (await session.control.get<{ base64: string }>('files/file', { user: 'alice', path })).base64,
    'base64',
  ).toString()

async function opened(lockedBy?: string): Promise<MailPage> {
  const base = session.vexmo.info.HTTP_URL as string
  for (const node of ['CollaboraUrl', 'WopiBridgeUrl']) {
    await session.control.post('prefs', { user: 'alice', node, value: base })
  }
  await files('write', { path: 'plan.docx', text: 'version 1', quiet: true })
  if (lockedBy) await files('lock', { path: 'plan.docx', by: lockedBy, seconds: 600 })
  const p = await session.signedIn()
  await p.call('startFiles')
  expect(await p.call('setUpOffice', 'alice', session.password('alice'))).toBe(true)
  await p.call('mountOffice')
  await p.page.waitForSelector('.file-item[data-path="/plan.docx"]')
  return p
}

async function edit(p: MailPage): Promise<Editor> {
  await p.page.click('.file-item[data-path="/plan.docx"]', { button: 'right' })
  await p.page.getByRole('menuitem', { name: 'Edit in Collabora', exact: true }).click()
  return until(async () => (await p.call<Editor[]>('editors'))[0], 'an editor window')
}

const status = (p: MailPage, text: string) =>
  p.page.waitForSelector(`[data-testid="editor-status"]:text-is("${text}")`)

function editorFrame(p: MailPage): Frame {
  const frame = p.page.frames().find((f) => f.url().includes('/cool.html'))
  if (!frame) throw new Error('no editor frame')
  return frame
}

describe('editing a document of the storage', () => {
  it('opens the editor page of a copy, saves it back and unlocks on close', async () => {
    const p = await opened()
    const retrieved = await session.control.get<unknown[]>('retrieved', {
      url: `${session.vexmo.info.HTTP_URL}/register`,
    })
    expect(JSON.stringify(retrieved)).not.toContain(session.password('alice'))
    const editor = await edit(p)
    await status(p, 'Editing')

    const copy = editor.copy
    expect(copy).toMatch(/^private\/\$CollaboraTemp\/\d+_plan\.docx$/)
    const wopiSrc = `http://wopi-bridge:8200/${encodeURIComponent(copy)}`
    const open = (await officeLog()).opens.at(-1)
    expect(open).toMatchObject({ wopiSrc, user: 'alice', permission: 'edit', lang: 'en' })
    expect(editor.url).toMatch(
      new RegExp(
        `^${session.vexmo.info.HTTP_URL}/browser/dist/cool\\.html\\?WOPISrc=` +
          `${encodeURIComponent(wopiSrc).replace(/[.$]/g, '\\$&')}&access_token=[0-9a-f]+` +
          '&permission=edit&lang=en$',
      ),
    )
    const before = await storage()
    expect(before.locks['plan.docx']).toMatchObject({ holder: 'alice' })
    expect(before.files.map((f) => f.path)).toContain(copy)

    // the editor writes its copy through the bridge; Save takes it over the original
    await files('write', { path: copy, text: 'version 2', quiet: true })
    await p.page.getByRole('button', { name: 'Save', exact: true }).click()
    await status(p, 'Saved!')
    expect(await fileText('plan.docx')).toBe('version 2')
    expect((await officeLog()).messages.map((m) => m.message.MessageId)).toContain('Action_Save')
    await status(p, 'Editing')

    await p.page.getByRole('button', { name: 'Minimize' }).click()
    await p.page.click('[data-editor-tab] .editor-tab')
    await p.page.getByRole('button', { name: 'Close', exact: true }).click()
    const after = await until(async () => {
      const s = await storage()
      return !s.locks['plan.docx'] && !s.files.some((f) => f.path === copy) ? s : null
    }, 'the lock released and the copy removed')
    expect(after.files.map((f) => f.path)).toContain('plan.docx')
    expect(await p.call<Editor[]>('editors')).toEqual([])
  })

  it('a file someone else locked opens read-only after the question; close keeps their lock', async () => {
    const p = await opened('bob')
    await p.page.click('.file-item[data-path="/plan.docx"]', { button: 'right' })
    await p.page.getByRole('menuitem', { name: 'Edit in Collabora', exact: true }).click()
    const dialog = p.page.getByRole('alertdialog')
    expect(await dialog.textContent()).toMatch(
      /plan\.docx is being edited by bob.*Open read-only\?/,
    )
    await dialog.getByRole('button', { name: 'OK' }).click()
    const editor = await until(async () => (await p.call<Editor[]>('editors'))[0], 'an editor')
    expect(editor.readOnly).toBe(true)
    expect(editor.url).toMatch(/&permission=readonly&lang=en$/)
    await status(p, 'Editing')
    expect((await officeLog()).opens.at(-1)?.permission).toBe('readonly')
    expect(await p.page.getByRole('button', { name: 'Save', exact: true }).count()).toBe(0)
    await p.page.keyboard.press('Control+s')

    await p.page.getByRole('button', { name: 'Close', exact: true }).click()
    await until(async () => {
      const s = await storage()
      return !s.files.some((f) => f.path === editor.copy)
    }, 'the copy removed')
    expect((await storage()).locks['plan.docx']).toMatchObject({ holder: 'bob' })
    expect(await fileText('plan.docx')).toBe('version 1')
    const ids = (await officeLog()).messages.map((m) => m.message.MessageId)
    expect(ids).not.toContain('Action_Save')
  })

  it('Save As writes the edited copy to a new file, edits that one and leaves the original', async () => {
    await files('dir', { path: 'Archive', quiet: true })
    const p = await opened()
    const editor = await edit(p)
    await status(p, 'Editing')
    await files('write', { path: editor.copy, text: 'version 2', quiet: true })

    await p.page.getByRole('button', { name: 'Save As' }).click()
    const picker = p.page.locator('[data-part="folder-picker"]')
    await picker.locator('.tree-row[data-path="/Archive"]').click()
    await picker.locator('[data-part="file-name"]').fill('plan v2')
    await picker.getByRole('button', { name: 'Save' }).click()
    await status(p, 'Saved!')

    expect(await fileText('Archive/plan v2.docx')).toBe('version 2')
    expect(await fileText('plan.docx')).toBe('version 1')
    expect((await officeLog()).messages.map((m) => m.message.MessageId)).toContain('Action_Save')
    const now = (await p.call<Editor[]>('editors'))[0]!
    expect(now.copy).toMatch(/^private\/\$CollaboraTemp\/\d+_plan v2\.docx$/)
    expect(now.url).toContain(encodeURIComponent(encodeURIComponent(now.copy)))
    expect(now.url).toMatch(/&permission=edit&lang=en$/)
    const state = await storage()
    expect(state.files.map((f) => f.path)).not.toContain(editor.copy)
    expect(state.locks['plan.docx']).toBeUndefined()
    expect(state.locks['Archive/plan v2.docx']).toMatchObject({ holder: 'alice' })
    await until(
      async () => (await officeLog()).opens.find((o) => o.wopiSrc.includes('plan%20v2')),
      'the editor page of the new copy',
    )

    await p.page.getByRole('button', { name: 'Close', exact: true }).click()
    await until(async () => {
      const s = await storage()
      return !s.locks['Archive/plan v2.docx'] && !s.files.some((f) => f.path === now.copy)
    }, 'the new lock released and the new copy removed')
  })

  it('Save As from a read-only window gives an editable copy and keeps the other lock', async () => {
    const p = await opened('bob')
    await p.page.click('.file-item[data-path="/plan.docx"]', { button: 'right' })
    await p.page.getByRole('menuitem', { name: 'Edit in Collabora', exact: true }).click()
    await p.page.getByRole('alertdialog').getByRole('button', { name: 'OK' }).click()
    await status(p, 'Editing')
    await p.page.getByRole('button', { name: 'Save As' }).click()
    await p.page.locator('[data-part="file-name"]').fill('mine')
    await p.page.locator('[data-part="file-name"]').press('Enter')
    await status(p, 'Saved!')

    expect(await fileText('mine.docx')).toBe('version 1')
    const now = (await p.call<Editor[]>('editors'))[0]!
    expect(now.readOnly).toBe(false)
    expect(now.url).toMatch(/&permission=edit&lang=en$/)
    await p.page.getByRole('button', { name: 'Save', exact: true }).waitFor()
    const state = await storage()
    expect(state.locks['plan.docx']).toMatchObject({ holder: 'bob' })
    expect(state.locks['mine.docx']).toMatchObject({ holder: 'alice' })
    const ids = (await officeLog()).messages.map((m) => m.message.MessageId)
    expect(ids).not.toContain('Action_Save')
  })

  it('ignores messages from another origin, and posts nothing to it', async () => {
    const p = await opened()
    await edit(p)
    await status(p, 'Editing')
    await p.call('recordMessages')

    // the editor's frame now shows a page of another origin
    const foreign = (session.vexmo.info.HTTP_URL as string).replace('127.0.0.1', 'localhost')
    const frame = editorFrame(p)
    await frame.goto(`${foreign}/browser/dist/cool.html?WOPISrc=foreign`)
    await status(p, 'Ready')
    await p.page.getByRole('button', { name: 'Save', exact: true }).click()
    await status(p, 'Saving...')
    const answers = [
      { MessageId: 'Action_Save_Resp', Values: { success: true } },
      { MessageId: 'App_LoadingStatus', Values: { Status: 'Document_Loaded' } },
    ]
    for (const message of answers) {
      await frame.evaluate((m) => parent.postMessage(JSON.stringify(m), '*'), message)
    }
    const heard = await until(async () => {
      const all = await p.call<string[]>('heardMessages')
      const answered = all.filter(
        (m) => m.includes(` ${foreign} `) && /Action_Save_Resp|Document_Loaded/.test(m),
      )
      return answered.length === 2 ? answered : null
    }, 'the foreign messages delivered')
    // each was handled as nothing: the save still waited, the status did not turn to "Editing"
    expect(heard.map((m) => m.split(' ')[0])).toEqual(['office.saving', 'office.saving'])
    // the ready message and the save went to the office origin only: the foreign page got none
    const toForeign = (await officeLog()).messages.filter((m) => m.wopiSrc === 'foreign')
    expect(toForeign).toEqual([])
  })
})
