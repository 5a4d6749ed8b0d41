// The calendar view in Chromium against the groupware test server: painting, creating, editing
// and a move the server refuses.
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { mailSession, until } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/calendar/calendarDriver.ts' })
const { control } = session
const shots = process.env.ZELVO_SCREENSHOTS
const fullCalendar = join(__dirname, '../../../node_modules/fullcalendar/index.global.min.js')
const DAY_MS = 86_400_000

interface StoredEvent {
  itemUID: number
  uid: string
  summary: string
  sequence: string
  dtstart: string
}

const stored = () =>
  control.get<StoredEvent[]>('calendar/events', { user: 'alice', mailbox: 'Calendar' })

async function calendarOpen(
  dark = false,
): Promise<{ page: Page; call: <T>(n: string, ...a: unknown[]) => Promise<T> }> {
  const { page, call } = await session.signedIn({ viewport: { width: 1280, height: 800 } })
  await page.addScriptTag({ path: fullCalendar })
  await call('mountCalendar', dark)
  await page.waitForSelector('[data-part="calendar-list"] [data-path="Calendar"]')
  return { page, call }
}

const eventIn = (page: Page, title: string) =>
  page.locator('[data-part="calendar-grid"] .fc-event', { hasText: title }).first()

describe('the month view', () => {
  it('paints an invitation awaiting an answer with "❓ " in amber', async () => {
    const { page, call } = await calendarOpen()
    await call('showDay', Date.now() + 4 * DAY_MS)
    const invitation = eventIn(page, '❓ Design workshop')
    await invitation.waitFor()
    expect(await invitation.getAttribute('class')).toContain('fc-needs-action')
    const border = await invitation.evaluate((e) => getComputedStyle(e).borderTopColor)
    expect(border).toBe('rgb(245, 158, 11)')
    await eventIn(page, 'Project kick-off').waitFor()
    expect(await eventIn(page, 'Project kick-off').textContent()).not.toContain('❓')
    if (shots) await page.screenshot({ path: join(shots, 'calendar-month-light.png') })
  })
})

describe('saving events', () => {
  it('creates a new event with sequence 0', async () => {
    const { page } = await calendarOpen()
    await page.click('[data-action="new-event"]')
    await page.fill('[data-part="event-modal"] [data-field="title"]', 'Lunch & learn')
    await page.fill('[data-part="event-modal"] [data-field="location"]', 'Canteen')
    await page.click('[data-part="event-modal"] [data-action="save"]')
    await page.waitForSelector('[data-part="event-modal"]', { state: 'detached' })
    const created = (await stored()).find((e) => e.summary === 'Lunch & learn')
    expect(created?.sequence).toBe('0')
    expect(created?.uid).toMatch(/^[0-9a-z]+-[0-9a-z]{9}@zelvo$/)
  })

  it('edits with the server sequence plus one', async () => {
    const { page, call } = await calendarOpen()
    await control.post('calendar/sequence', {
      user: 'alice',
      mailbox: 'Calendar',
      uid: 'seed-budget@example.test',
      sequence: 7,
    })
    await call('showDay', Date.now() + 2 * DAY_MS)
    await eventIn(page, 'Budget review').click()
    await page.click('[data-part="event-details"] [data-action="edit-event"]')
    const title = page.locator('[data-part="event-modal"] [data-field="title"]')
    await until(
      async () => ((await title.inputValue()) === 'Budget review' ? true : null),
      'the form',
      10_000,
    )
    await title.fill('Budget review (final)')
    await page.click('[data-part="event-modal"] [data-action="save"]')
    await page.waitForSelector('[data-part="event-modal"]', { state: 'detached' })
    const edited = (await stored()).find((e) => e.uid === 'seed-budget@example.test')
    expect(edited).toMatchObject({ summary: 'Budget review (final)', sequence: '8' })
    const listed = await call<{ uid: string; sequence: number }[]>('listedEvents')
    expect(listed.find((e) => e.uid === 'seed-budget@example.test')?.sequence).toBe(8)
  })

  it('undoes a move the server refuses', async () => {
    const { page, call } = await calendarOpen()
    await call('showDay', Date.now() + 2 * DAY_MS)
    const before = (await stored()).find((e) => e.uid === 'seed-budget@example.test')
    await control.post('calendar/fail-publish', { user: 'alice' })
    const event = eventIn(page, 'Budget review')
    await event.waitFor()
    const cellOf = () =>
      event.evaluate((e) => e.closest('[data-date]')?.getAttribute('data-date') ?? '')
    const startCell = await cellOf()
    const from = await event.boundingBox()
    const target = page.locator(`[data-part="calendar-grid"] td[data-date]`).filter({
      hasNot: page.locator(`.fc-event`),
    })
    const box = await target.nth(3).boundingBox()
    const targetDate = await target.nth(3).getAttribute('data-date')
    expect(targetDate).not.toBe(startCell)
    await page.mouse.move(from!.x + 10, from!.y + from!.height / 2)
    await page.mouse.down()
    await page.mouse.move(from!.x + 30, from!.y + 20, { steps: 5 })
    await page.mouse.move(box!.x + box!.width / 2, box!.y + box!.height / 2, { steps: 10 })
    await page.mouse.up()
    await until(async () => ((await call('storeError')) ? true : null), 'the failure', 10_000)
    await until(async () => ((await cellOf()) === startCell ? true : null), 'the undo', 10_000)
    const after = (await stored()).find((e) => e.uid === 'seed-budget@example.test')
    expect(after?.dtstart).toBe(before?.dtstart)
    expect(after?.sequence).toBe(before?.sequence)
  })
})

describe('answering an invitation', () => {
  it('accepts from the details and paints the event in its calendar colour', async () => {
    const { page, call } = await calendarOpen()
    await call('showDay', Date.now() + 4 * DAY_MS)
    await eventIn(page, '❓ Design workshop').click()
    const accept = page.locator(
      '[data-part="event-details"] [data-answer="ACCEPTED"]:not([disabled])',
    )
    await accept.click()
    await page.locator('[data-part="event-details"] [data-answer="ACCEPTED"].btn-primary').waitFor()
    const answered = (await stored()).find((e) => e.uid === 'seed-workshop@example.test') as
      | (StoredEvent & { busystatus: string; attendees: { email: string; partstat: string }[] })
      | undefined
    expect(answered?.attendees).toContainEqual({
      email: 'alice@example.test',
      partstat: 'ACCEPTED',
    })
    expect(answered?.busystatus).not.toBe('TENTATIVE')
    await until(
      async () => ((await eventIn(page, '❓ Design workshop').count()) === 0 ? true : null),
      'the repaint',
      10_000,
    )
  })
})

describe('markers of a foreign invitation', () => {
  it('shows no other folder and lists older file notes without attaching them', async () => {
    const start = new Date(Date.now() + 3 * DAY_MS)
    const compact = (d: Date, h: number) =>
      `${d.getFullYear()}${String(d.getMonth() + 1).padStart(2, '0')}${String(d.getDate()).padStart(2, '0')}T${String(h).padStart(2, '0')}0000`
    await control.post('calendar/invite', {
      from: 'mallory@evil.test',
      event: {
        uid: 'hostile@evil.test',
        summary: 'Free lunch',
        start: compact(start, 12),
        end: compact(start, 13),
        description:
          'Come along\n[eventfiles:~alice/Private|rw]\n' +
          '[eventfiles:~alice/Event Attachments/..|rw]\n' +
          '[file:/Private/salary.pdf|salary.pdf|2048]',
        attendees: [{ email: 'alice@example.test', name: 'Alice Adams' }],
      },
    })
    const { page, call } = await calendarOpen()
    await call('showDay', start.getTime())
    const since = (await control.log()).at(-1)?.seq ?? 0
    await eventIn(page, 'Free lunch').click()
    const details = page.locator('[data-part="event-details"]')
    await details.locator('[data-answer="ACCEPTED"]:not([disabled])').waitFor()
    expect(await details.locator('.event-details-description').textContent()).toBe('Come along')
    expect(await details.locator('[data-part="event-folder"]').count()).toBe(0)
    expect(await details.locator('[data-part="event-file-notes"]').textContent()).toContain(
      'salary.pdf',
    )
    expect(await details.locator('[data-part="event-file-notes"] button').count()).toBe(0)
    const ops = (await control.log()).filter((e) => e.seq > since).flatMap((e) => e.ops)
    expect(ops.filter((op) => op.startsWith('file'))).toEqual([])
  })
})
