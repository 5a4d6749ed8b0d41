// The notes view in Chromium against the groupware test server: a note created, saved twice under
// a new UID each time with one entry in the list, read back through the server's page, deleted.
import { describe, expect, it } from 'vitest'
import { mailSession } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/tasks/tasksDriver.ts' })
const { control } = session

const storedNotes = async () =>
  (
    await control.get<{ messages: { uid: number; subject: string }[] }>('mail/state', {
      user: 'alice',
      mailbox: 'Notes',
    })
  ).messages

describe('notes', () => {
  it('creates, edits under a new UID with one entry, reads back and deletes a note', async () => {
    const { page, call } = await session.signedIn({ viewport: { width: 1280, height: 800 } })
    await call('mountArea', 'notes')
    await page.waitForSelector('[data-part="notebooks"] [data-path="Notes"]')

    await page.click('[data-action="new-note"]')
    await page.waitForSelector('[data-field="title"]')
    const first = await call<{ uid: string; title: string }[]>('listedNotes')
    expect(first).toHaveLength(1)

    const uids = [first[0]!.uid]
    for (const [title, body] of [
      ['Shopping', 'milk\neggs'],
      ['Shopping list', 'milk\neggs\n<b>bread</b>'],
    ]) {
      if (!(await page.locator('[data-field="title"]').count())) {
        await page.click('[data-part="note"] [data-action="edit"]')
      }
      await page.fill('[data-field="title"]', title!)
      await page.fill('[data-field="body"]', body!)
      await page.click('[data-part="note"] [data-action="save"]')
      await page.waitForSelector(`[data-part="note"] .note-title:has-text("${title}")`)
      const listed = await call<{ uid: string; title: string }[]>('listedNotes')
      expect(listed).toHaveLength(1)
      expect(listed[0]!.title).toBe(title)
      expect(uids).not.toContain(listed[0]!.uid)
      uids.push(listed[0]!.uid)
    }
    expect((await storedNotes()).map((m) => [String(m.uid), m.subject])).toEqual([
      [uids.at(-1), 'Shopping list'],
    ])

    // a fresh page reads the note through the server's rendered page, as text
    const again = await session.signedIn({ viewport: { width: 1280, height: 800 } })
    await again.call('mountArea', 'notes')
    await again.page.click('[data-note="Shopping list"]')
    await again.page.waitForSelector('[data-part="note-body"]:has-text("bread")')
    expect(await again.page.textContent('[data-part="note-body"]')).toBe('milk\neggs\n<b>bread</b>')
    expect(await again.page.locator('[data-part="note-body"] b').count()).toBe(0)

    await again.page.click('[data-part="note"] [data-action="delete"]')
    await again.page.waitForSelector('[data-note="Shopping list"]', { state: 'detached' })
    expect(await storedNotes()).toEqual([])
  })
})
