import { beforeEach, describe, expect, it } from 'vitest'
import { ENABLED_KEY, enabledAfterDiscovery, readEnabled } from '@/services/caldav/enabledCalendars'

const found = ['a|https://dav/1/', 'a|https://dav/2/', 'b|https://dav/3/']

beforeEach(() => localStorage.clear())

describe('the enabled native calendars', () => {
  it.each([
    ['nothing stored: all found, and stored', null, found, found],
    ['an unreadable value: all found, and stored', '{oops', found, found],
    ['a value that is no list: all found, and stored', '{"a":1}', found, found],
    ['the user unticked all: none', '[]', [], '[]'],
    ['a choice: kept as it is', '["a|https://dav/2/"]', ['a|https://dav/2/'], null],
  ])('%s', (_case, stored, enabled, written) => {
    if (stored !== null) localStorage.setItem(ENABLED_KEY, stored)
    expect([...enabledAfterDiscovery(found)]).toEqual(enabled)
    const after = localStorage.getItem(ENABLED_KEY)
    if (Array.isArray(written)) expect(JSON.parse(after!)).toEqual(written)
    else if (written !== null) expect(after).toBe(written)
    else expect(after).toBe(stored)
  })

  it('stores nothing while no calendar was found, so a later discovery still enables all', () => {
    expect(enabledAfterDiscovery([]).size).toBe(0)
    expect(readEnabled().stored).toBe(false)
    expect([...enabledAfterDiscovery(found)]).toEqual(found)
    expect(readEnabled().stored).toBe(true)
  })
})
