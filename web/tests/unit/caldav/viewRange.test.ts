process.env.TZ = 'Europe/Berlin'

import { describe, expect, it } from 'vitest'
import { fetchRange, weekStartDay } from '@/services/caldav/viewRange'

describe('the fetched range', () => {
  const jan15 = new Date(2026, 0, 15, 13, 30)

  it.each([
    ['month from Monday', 'month', 'Mon', '20251221T230000Z', '20260208T230000Z'],
    ['month from Sunday', 'month', 'Sun', '20251220T230000Z', '20260207T230000Z'],
    ['agenda as the month', 'agenda', 'Mon', '20251221T230000Z', '20260208T230000Z'],
    ['week from Saturday', 'week', 'Saturday', '20260102T230000Z', '20260123T230000Z'],
    ['day', 'day', 'Mon', '20260107T230000Z', '20260122T230000Z'],
  ] as const)('%s', (_case, view, pref, from, to) => {
    expect(fetchRange(jan15, view, weekStartDay(pref))).toEqual({ from, to })
  })

  it('starts weeks on Monday when the preference is missing or unknown', () => {
    expect([
      weekStartDay(''),
      weekStartDay(null),
      weekStartDay('Xyz'),
      weekStartDay('sun'),
    ]).toEqual([1, 1, 1, 0])
  })
})
