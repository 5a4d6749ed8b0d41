import { afterEach, describe, expect, it, vi } from 'vitest'
import type { CalendarEventRecord } from '@/bridge/caldav'
import { loopbackRequests as loop, sendLoopback } from '@/bridge/caldavLoopback'

const BASE = 'http://127.0.0.1:9100/api/v1/accounts'
const event = { uid: 'u/1', summary: 'x' } as CalendarEventRecord

afterEach(() => vi.unstubAllGlobals())

describe('the requests to the loopback service', () => {
  it.each([
    [loop.listCalendars('a b'), { method: 'GET', url: `${BASE}/a%20b/caldav/calendars` }],
    [
      loop.listEvents('a', 'https://d/c/', '20260101T000000Z', '20260201T000000Z'),
      {
        method: 'POST',
        url: `${BASE}/a/caldav/events`,
        body: { calendar_id: 'https://d/c/', from: '20260101T000000Z', to: '20260201T000000Z' },
      },
    ],
    [
      loop.createEvent('a', 'https://d/c/', event),
      {
        method: 'POST',
        url: `${BASE}/a/caldav/calendars/https%3A%2F%2Fd%2Fc%2F/events`,
        body: event,
      },
    ],
    [
      loop.updateEvent('a', 'https://d/c/', 'u/1', event),
      {
        method: 'PUT',
        url: `${BASE}/a/caldav/calendars/https%3A%2F%2Fd%2Fc%2F/events/u%2F1`,
        body: event,
      },
    ],
    [
      loop.deleteEvent('../x', 'c', 'u'),
      { method: 'DELETE', url: `${BASE}/..%2Fx/caldav/calendars/c/events/u` },
    ],
  ])('%j', (request, shape) => {
    expect(request).toEqual(shape)
  })

  it.each([
    [new Response('', { status: 200 }), { value: null }],
    [new Response('"uid-9"', { status: 200 }), { value: 'uid-9' }],
    [new Response('{"error":"not configured"}', { status: 400 }), { error: 'not configured' }],
    [new Response('<html/>', { status: 502, statusText: 'Bad Gateway' }), { error: 'Bad Gateway' }],
  ])('reads the reply %#', async (response, outcome) => {
    const fetch = vi.fn(async () => response)
    vi.stubGlobal('fetch', fetch)
    const result = sendLoopback(loop.createEvent('a', 'c', event))
    if ('error' in outcome) await expect(result).rejects.toThrow(outcome.error)
    else await expect(result).resolves.toEqual(outcome.value)
    expect(fetch).toHaveBeenCalledWith(`${BASE}/a/caldav/calendars/c/events`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(event),
    })
  })
})
