// A stand-in for the Zoom helper service behind `retrieveURL`: requests to one of its addresses
// (by default port 5001 on the loopback interface) are answered here, as the service would:
// "<base>/api/zoom/create-meeting" makes a meeting from the JSON body, any other path answers
// that the service is there. Canned answers of the control `retrieve` still come first.
import { child, el, esc } from '../src/xml.mjs'
import { operations, register, VexmoError } from '../src/ops/registry.mjs'
import { calendarState } from './state.mjs'

const plain = operations.get('retrieveURL')
if (!plain) throw new Error('retrieveURL must be registered before the Zoom stand-in')

const DIAL_IN = [
  { number: '+49 69 7104 9922', country_name: 'Germany', country: 'DE' },
  { number: '+1 646 558 8656', country_name: 'US (New York)', country: 'US' },
]

/** The service's answer to a request: {responseCode, body}. */
function serve(zoom, url, method, sent) {
  if (new URL(url).pathname !== '/api/zoom/create-meeting' || method !== 'POST')
    return { responseCode: 200, body: 'zoom helper ok' }
  if (zoom.mode === 'status') return { responseCode: 500, body: 'internal error' }
  let request
  try {
    request = JSON.parse(sent)
  } catch {
    return { responseCode: 400, body: JSON.stringify({ success: false, error: 'invalid JSON' }) }
  }
  const c = request.credentials ?? {}
  if (!c.accountId || !c.clientId || !c.clientSecret)
    return {
      responseCode: 401,
      body: JSON.stringify({ success: false, error: 'invalid Zoom credentials' }),
    }
  if (zoom.mode === 'error')
    return {
      responseCode: 200,
      body: JSON.stringify({ success: false, error: zoom.error ?? 'Zoom refused the meeting' }),
    }
  zoom.meetings += 1
  const id = 81000000000 + zoom.meetings
  return {
    responseCode: 200,
    body: JSON.stringify({
      success: true,
      id,
      topic: request.title ?? '',
      duration: request.duration ?? 60,
      timezone: request.timezone ?? '',
      start_time: request.start_time,
      join_url: `https://zoom.example/j/${id}?pwd=zelvo${zoom.meetings}`,
      start_url: `https://zoom.example/s/${id}?zak=host`,
      password: `zelvo${zoom.meetings}`,
      pstn_password: `${400000 + zoom.meetings}`,
      settings: { global_dial_in_numbers: DIAL_IN },
    }),
  }
}

register('retrieveURL', async (ctx) => {
  const { world, attrs, element, id } = ctx
  const zoom = calendarState(world).zoom
  const url = attrs.url ?? ''
  if (world.retrieve.has(url) || !zoom.bases.some((b) => url === b || url.startsWith(`${b}/`)))
    return plain.handler(ctx)
  const sent = child(element, 'body')?.textContent ?? ''
  const method = (attrs.method ?? (sent ? 'POST' : 'GET')).toUpperCase()
  zoom.requests.push({
    url,
    method,
    body: sent,
    timeout: attrs.timeout,
    contentType: `${attrs['Content-Type'] ?? ''}/${attrs['Content-Subtype'] ?? ''}`,
  })
  if (zoom.mode === 'down') throw new VexmoError(`cannot retrieve ${url}: connection refused`)
  const answer = serve(zoom, url, method, sent)
  return el('retrievedURL', { id, responseCode: String(answer.responseCode) }, esc(answer.body))
})
