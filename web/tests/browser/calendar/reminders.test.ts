// Reminders from the calendar's events in Chromium against the groupware test server: an event
// starting a minute ahead is reminded once the store holds it; one beyond the lead is not yet.
import { describe, expect, it } from 'vitest'
import { mailSession } from '../support/mailSession'

const session = mailSession({ driver: '/tests/browser/calendar/calendarDriver.ts' })
const { control } = session

/** The local compact date-time `ms` stands for, as the page writes it. */
function compact(ms: number): string {
  const d = new Date(ms)
  const two = (n: number) => String(n).padStart(2, '0')
  return (
    `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}` +
    `T${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}`
  )
}

describe('reminders', () => {
  it('an event a minute ahead is reminded; one beyond the lead is not', async () => {
    const soon = Date.now() + 60_000
    const later = Date.now() + 30 * 60_000
    for (const [uid, summary, start] of [
      ['reminder-soon@example.test', 'Stand-up soon', soon],
      ['reminder-later@example.test', 'Review later', later],
    ] as const) {
      await control.post('calendar/event', {
        user: 'alice',
        mailbox: 'Calendar',
        event: {
          uid,
          summary,
          location: 'https://meet.example.org/standup',
          start: compact(start),
          end: compact(start + 15 * 60_000),
        },
      })
    }
    const { standIn, call } = await session.signedIn()
    await call('followReminders', '5')
    const push = await standIn.waitForCall('notify_center_push', (c) =>
      String((c.args.item as { id?: string }).id).startsWith('cal::reminder-soon'),
    )
    expect(push.args.item).toMatchObject({
      kind: 'calendar',
      title: 'Stand-up soon',
      route: '/calendar',
      actions: ['join'],
      join_url: 'https://meet.example.org/standup',
    })
    expect((push.args.item as { meta: string }).meta).toMatch(/^Starts (now|in 1 min)$/)
    const ids = standIn
      .callsOf('notify_center_push')
      .map((c) => String((c.args.item as { id?: string }).id))
    expect(ids.filter((id) => id.startsWith('cal::reminder-later'))).toEqual([])
  })
})
