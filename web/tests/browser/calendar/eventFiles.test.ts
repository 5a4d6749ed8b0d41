// An event's files in Chromium against the groupware test server: the editor makes the event's
// folder with the attendees' rights and writes its marker once; the details list the folder's
// files with Download and View through the host's commands; a Zoom meeting made by the server's helper lands in the event.
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { mailSession, nativeDownload, until } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/calendar/calendarDriver.ts' })
const { control } = session
const shots = process.env.ZELVO_SCREENSHOTS
const fullCalendar = join(__dirname, '../../../node_modules/fullcalendar/index.global.min.js')

interface StoredEvent {
  uid: string
  summary: string
  description: string
  location: string
}
interface StorageState {
  files: { path: string; size: number }[]
  attrs: Record<string, { acl?: { user: string; rights: string }[] }>
}

const stored = async (summary: string) =>
  (
    await control.get<StoredEvent[]>('calendar/events', { user: 'alice', mailbox: 'Calendar' })
  ).find((e) => e.summary === summary)
const storage = () => control.get<StorageState>('files/state', { user: 'alice' })
const ZOOM_PREFS = {
  MPZoomEnabled: 'YES',
  MPZoomAccountId: 'acct-4711',
  MPZoomClientId: 'client-0815',
  MPZoomClientSecret: 'zoom-secret',
}
async function zoomOn(): Promise<void> {
  for (const [node, value] of Object.entries(ZOOM_PREFS)) {
    await control.post('prefs', { user: 'alice', node, value })
  }
}
const count = (text: string, part: string) => text.split(part).length - 1

async function calendarOpen(): Promise<Page> {
  const { page, call } = await session.signedIn({ viewport: { width: 1280, height: 900 } })
  await page.addScriptTag({ path: fullCalendar })
  await call('mountCalendar')
  await page.waitForSelector('[data-part="calendar-list"] [data-path="Calendar"]')
  return page
}

const modal = (page: Page) => page.locator('[data-part="event-modal"]')

async function newEvent(page: Page, title: string): Promise<void> {
  await page.click('[data-action="new-event"]')
  await modal(page).locator('[data-field="title"]').fill(title)
}

async function save(page: Page): Promise<void> {
  await modal(page).locator('[data-action="save"]').click()
  await modal(page).waitFor({ state: 'detached' })
}

describe("the editor's event folder", () => {
  it('makes the folder with the attendees rights and writes its marker once', async () => {
    await control.post('files/write', { user: 'alice', path: 'agenda.txt', text: 'one, two' })
    const page = await calendarOpen()
    await newEvent(page, 'Design review')
    const attendee = modal(page).locator('.email-autocomplete-input')
    await attendee.fill('bob@example.test')
    await attendee.press('Enter')
    await modal(page).locator('.event-modal-person', { hasText: 'bob' }).waitFor()

    await modal(page)
      .locator('[data-field="event-folder-input"]')
      .setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('notes') })
    await modal(page).locator('[data-part="event-folder-file"]', { hasText: 'notes.txt' }).waitFor()
    await modal(page).locator('[data-action="copy-to-folder"]').click()
    await page.click('[data-part="file-picker"] [data-pick="/agenda.txt"]')
    await modal(page)
      .locator('[data-part="event-folder-file"]', { hasText: 'agenda.txt' })
      .waitFor()
    await modal(page).locator('[data-action="link-file"]').click()
    await page.click('[data-part="file-picker"] [data-pick="/agenda.txt"]')
    await modal(page).locator('[data-part="event-download-link"]').waitFor()
    if (shots) {
      await page.screenshot({ path: join(shots, 'event-files-light.png') })
      await page.evaluate(() => document.documentElement.classList.add('dark'))
      await page.setViewportSize({ width: 800, height: 600 })
      await page.screenshot({ path: join(shots, 'event-files-dark-800.png') })
      await page.evaluate(() => document.documentElement.classList.remove('dark'))
      await page.setViewportSize({ width: 1280, height: 900 })
    }
    await save(page)

    const folder = 'Event Attachments/Design review'
    const state = await storage()
    expect(state.files.map((f) => f.path)).toEqual(
      expect.arrayContaining([`${folder}/notes.txt`, `${folder}/agenda.txt`]),
    )
    expect(state.attrs[folder]?.acl).toEqual([{ user: 'bob@example.test', rights: 'lrw' }])
    const marker = `[eventfiles:~alice/${folder}|rw]`
    const created = await stored('Design review')
    expect(count(created?.description ?? '', marker)).toBe(1)
    expect(created?.description).toMatch(/^🔗 agenda\.txt: https?:\/\/\S+$/mu)

    // saved again from the details' editor: the marker and the link stay one each
    await page
      .locator('[data-part="calendar-grid"] .fc-event', { hasText: 'Design review' })
      .first()
      .click()
    await page.click('[data-part="event-details"] [data-action="edit-event"]')
    await modal(page).locator('[data-part="event-download-link"]').waitFor()
    await modal(page).locator('[data-field="folder-writable"]').uncheck()
    await save(page)
    const again = await stored('Design review')
    expect(count(again?.description ?? '', `[eventfiles:~alice/${folder}|r]`)).toBe(1)
    expect(count(again?.description ?? '', '[eventfiles:')).toBe(1)
    expect(count(again?.description ?? '', '🔗 agenda.txt:')).toBe(1)
    expect((await storage()).attrs[folder]?.acl).toEqual([
      { user: 'bob@example.test', rights: 'lr' },
    ])
  })
})

describe("the details' files", () => {
  it('lists the folder files with Download and View, which bring the stored bytes', async () => {
    const folder = 'Event Attachments/Retro'
    await control.post('files/write', { user: 'alice', path: `${folder}/board.txt`, text: 'kept' })
    const day = new Date(Date.now() + 86_400_000)
    const at = (h: number) =>
      `${day.getFullYear()}${String(day.getMonth() + 1).padStart(2, '0')}` +
      `${String(day.getDate()).padStart(2, '0')}T${String(h).padStart(2, '0')}0000`
    await control.post('calendar/event', {
      user: 'alice',
      mailbox: 'Calendar',
      event: {
        uid: 'retro@example.test',
        summary: 'Retro',
        start: at(15),
        end: at(16),
        description: `Bring ideas\n[eventfiles:~alice/${folder}|r]`,
      },
    })
    const { page, call, standIn } = await session.signedIn({
      viewport: { width: 1280, height: 900 },
      answers: {
        download_to_disk: async (args) => `/home/alice/Downloads/${String(args.suggestedFilename)}`,
        download_and_open: async (args) => `/tmp/zelvo/ViewFiles/${String(args.filename)}`,
      },
    })
    // the program keeps the server's address; the download addresses are built on it
    await page.evaluate(
      (url) => localStorage.setItem('vexmo_server', url),
      session.vexmo.info.HTTP_URL as string,
    )
    await page.addScriptTag({ path: fullCalendar })
    await call('mountCalendar')
    await call('showDay', day.getTime())
    await page
      .locator('[data-part="calendar-grid"] .fc-event', { hasText: 'Retro' })
      .first()
      .click()
    const row = page.locator('[data-part="event-details"] [data-part="event-folder-file"]')
    await row.waitFor()
    expect(await row.getAttribute('data-file')).toBe('board.txt')
    expect(
      await page.locator('[data-part="event-details"] .event-details-description').textContent(),
    ).toBe('Bring ideas')
    const upload = page.locator('[data-part="event-details"] [data-action="upload-event-file"]')
    expect(await upload.isDisabled()).toBe(true)

    await row.locator('[data-action="download-file"]').click()
    const saved = await standIn.waitForCall('download_to_disk', undefined, 240_000)
    expect(saved.args.suggestedFilename).toBe('board.txt')
    expect(Buffer.from(await nativeDownload(saved.args), 'base64').toString()).toBe('kept')

    await row.locator('[data-action="view-file"]').click()
    const viewed = await standIn.waitForCall('download_and_open', undefined, 240_000)
    expect(viewed.args).toMatchObject({ filename: 'board.txt', mimeType: 'text/plain' })
    expect(viewed.args.url).toBe(saved.args.url)
  })
})

describe('a Zoom meeting', () => {
  it("lands in the event's place and description", async () => {
    await zoomOn()
    const page = await calendarOpen()
    await newEvent(page, 'Roadmap call')
    await modal(page).locator('[data-field="zoom"]').check()
    await save(page)
    const event = await stored('Roadmap call')
    expect(event?.location).toMatch(/^https:\/\/zoom\.example\/j\/\d+/)
    expect(event?.description).toContain(`Join URL: ${event?.location}`)
    expect(event?.description).toContain('Dial by location:')
    const { requests } = await control.get<{
      requests: { url: string; body: string; contentType: string; timeout: string }[]
    }>('calendar/zoom')
    expect(requests).toHaveLength(1)
    expect(requests[0]).toMatchObject({
      url: 'http://127.0.0.1:5001/api/zoom/create-meeting',
      contentType: 'application/json',
      timeout: '30',
    })
    const sent = JSON.parse(requests[0]!.body)
    expect(sent).toMatchObject({
      title: 'Roadmap call',
      duration: 60,
      credentials: { accountId: 'acct-4711', clientId: 'client-0815', clientSecret: 'zoom-secret' },
    })
  })

  it('stops the save with the failure shown when the service refuses', async () => {
    await zoomOn()
    await control.post('calendar/zoom', { mode: 'error', error: 'user not licensed' })
    const page = await calendarOpen()
    await newEvent(page, 'Unlicensed call')
    await modal(page).locator('[data-field="zoom"]').check()
    await modal(page).locator('[data-action="save"]').click()
    await until(
      async () =>
        (await modal(page).locator('[data-part="event-error"]').textContent()) ===
        'Failed to create Zoom meeting: user not licensed'
          ? true
          : null,
      'the failure',
      10_000,
    )
    expect(await stored('Unlicensed call')).toBeUndefined()
  })
})
