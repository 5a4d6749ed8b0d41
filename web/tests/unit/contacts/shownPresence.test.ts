import { describe, expect, it, vi } from 'vitest'
import { Failure } from '@/bridge/failure'
import type { PresenceEntry } from '@/services/chat/types'
import { ShownContactsPresence } from '@/services/contacts/shownPresence'
import type { Contact } from '@/services/contacts/types'

const contact = (uid: string, email?: string, extra: Partial<Contact> = {}): Contact => ({
  uid,
  email,
  ...extra,
})

function setUp(answer: (addresses: string[]) => Promise<Map<string, PresenceEntry>>) {
  const known = new Map<string, PresenceEntry>()
  const fetch = vi.fn(answer)
  const shown = new ShownContactsPresence({
    isKnown: (address) => known.has(address),
    fetch,
    store: (address, entry) => known.set(address, entry),
  })
  return { known, fetch, shown }
}

const online = (...addresses: string[]) =>
  new Map(addresses.map((a) => [a, { presence: 'online', statusText: '' }]))

describe('the presence of shown contacts', () => {
  it('asks once for the sorted unknown addresses; stores the unanswered as not on the server', async () => {
    const { known, fetch, shown } = setUp(async () => online('Bob@X'))
    const list = [
      contact('1', 'zoe@y'),
      contact('2', 'bob@x'),
      contact('3', 'BOB@x'),
      contact('4'),
      contact('5', 'no-at-sign'),
      contact('6', 'team@x', { isGroup: true }),
    ]
    await shown.update(list)
    expect(fetch.mock.calls).toEqual([[['bob@x', 'zoe@y']]])
    expect(Object.fromEntries(known)).toEqual({
      'bob@x': { presence: 'online', statusText: '' },
      'zoe@y': { presence: 'not-on-server', statusText: '' },
    })
    await shown.update([...list])
    expect(fetch).toHaveBeenCalledTimes(1)
  })

  it('asks again for the same set only after it was forgotten', async () => {
    const { known, fetch, shown } = setUp(async () => online('bob@x'))
    const list = [contact('1', 'bob@x')]
    await shown.update(list)
    known.clear()
    await shown.update([...list])
    expect(fetch).toHaveBeenCalledTimes(1)
    shown.forget()
    await shown.update([...list])
    expect(fetch).toHaveBeenCalledTimes(2)
  })

  it('runs one request at a time; the newest list waiting meanwhile is asked afterwards', async () => {
    let release = (): void => undefined
    const { fetch, shown } = setUp(
      (addresses) =>
        new Promise((resolve) => {
          release = () => resolve(online(...addresses))
        }),
    )
    void shown.update([contact('1', 'a@x')])
    void shown.update([contact('1', 'a@x'), contact('2', 'b@x')])
    const last = shown.update([contact('1', 'a@x'), contact('3', 'c@x')])
    expect(fetch).toHaveBeenCalledTimes(1)
    release()
    await vi.waitFor(() => expect(fetch).toHaveBeenCalledTimes(2))
    release()
    await last
    expect(fetch.mock.calls).toEqual([[['a@x']], [['c@x']]])
  })

  it('stores nothing when the server refuses, and asks for the same set again', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const { known, fetch, shown } = setUp(async () => {
      throw new Failure('httpStatus', 'HTTP 500', { status: 500 })
    })
    const list = [contact('1', 'bob@x')]
    await shown.update(list)
    expect(known.size).toBe(0)
    expect(warn).toHaveBeenCalledWith('[Contacts] presence fetch failed:', 'HTTP 500')
    await shown.update([...list])
    expect(fetch).toHaveBeenCalledTimes(2)
    warn.mockRestore()
  })
})
