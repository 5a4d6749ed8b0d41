// The CalDAV calls outside the desktop program: the same requests as JSON to a local service on
// the loopback interface, port 9100. That service is not part of this program; only the forms of
// the requests are fixed here. Every id placed in a path is URL-encoded, the account's too, so that
// no id can name another path.
import type { CalendarEventRecord } from './caldavTypes'

export const LOOPBACK_BASE = 'http://127.0.0.1:9100/api/v1/accounts'

export interface LoopbackRequest {
  method: 'GET' | 'POST' | 'PUT' | 'DELETE'
  url: string
  body?: unknown
}

const account = (accountId: string) => `${LOOPBACK_BASE}/${encodeURIComponent(accountId)}/caldav`
const eventsOf = (accountId: string, calendarId: string) =>
  `${account(accountId)}/calendars/${encodeURIComponent(calendarId)}/events`

/** The request of each call, as the loopback service reads it. */
export const loopbackRequests = {
  listCalendars: (accountId: string): LoopbackRequest => ({
    method: 'GET',
    url: `${account(accountId)}/calendars`,
  }),
  listEvents: (accountId: string, calendarId: string, from: string, to: string) =>
    ({
      method: 'POST',
      url: `${account(accountId)}/events`,
      body: { calendar_id: calendarId, from, to },
    }) satisfies LoopbackRequest,
  createEvent: (accountId: string, calendarId: string, event: CalendarEventRecord) =>
    ({
      method: 'POST',
      url: eventsOf(accountId, calendarId),
      body: event,
    }) satisfies LoopbackRequest,
  updateEvent: (accountId: string, calendarId: string, uid: string, event: CalendarEventRecord) =>
    ({
      method: 'PUT',
      url: `${eventsOf(accountId, calendarId)}/${encodeURIComponent(uid)}`,
      body: event,
    }) satisfies LoopbackRequest,
  deleteEvent: (accountId: string, calendarId: string, uid: string): LoopbackRequest => ({
    method: 'DELETE',
    url: `${eventsOf(accountId, calendarId)}/${encodeURIComponent(uid)}`,
  }),
}

/**
 * Sends one request. A reply that is not OK fails with the `error` of its JSON body, else its
 * status text; an empty body answers null, any other body is read as JSON.
 */
export async function sendLoopback<T>(request: LoopbackRequest): Promise<T> {
  const init: RequestInit = { method: request.method }
  if (request.body !== undefined) {
    init.headers = { 'Content-Type': 'application/json' }
    init.body = JSON.stringify(request.body)
  }
  const response = await fetch(request.url, init)
  const text = await response.text()
  if (!response.ok) throw new Error(errorOf(text) ?? response.statusText)
  return (text === '' ? null : JSON.parse(text)) as T
}

function errorOf(text: string): string | null {
  try {
    const body: unknown = JSON.parse(text)
    if (body && typeof body === 'object' && 'error' in body) {
      const error = (body as { error: unknown }).error
      if (typeof error === 'string' && error !== '') return error
    }
  } catch {
    // a body that is no JSON says nothing more than the status
  }
  return null
}
