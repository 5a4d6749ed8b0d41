// Session and account operations.
import { child, childElements, el, esc, textOf } from '../xml.mjs'
import { register, VexmoError } from './registry.mjs'
import { storageOf, usage } from '../../files/storage.mjs'

register('noop', () => '', { beforeSecondFactor: true })

register(
  'bye',
  ({ world, session, attrs }) => {
    world.byes.push({
      session: session.id,
      user: session.user.name,
      id: attrs.id,
      time: Date.now(),
    })
    session.end(404)
    return ''
  },
  { beforeSecondFactor: true },
)

register('setSessionOption', ({ session, attrs }) => {
  if (!attrs.name) throw new VexmoError('missing option name')
  session.options[attrs.name] = attrs.value ?? ''
  return ''
})

register('readStatus', ({ id, user }) => {
  const stored = usage(user).size
  return el(
    'currentStatus',
    { id },
    el('mailboxSize', {}, '0') +
      el('mailboxQuota', {}, String(1024 * 1024 * 1024)) +
      el('messagesTotal', {}, '0') +
      el('messagesUnread', {}, '0') +
      el('fileStorageSize', {}, String(stored)) +
      el('fileStorageQuota', {}, String(storageOf(user).limits.sizeLimit)) +
      el('EncryptedMailboxesAllowed', {}, 'YES'),
  )
})

register('getSessionData', ({ id, session }) => {
  const hub = session.hub
  const events = hub.events.filter((e) => e.seq > hub.acked)
  if (events.length === 0) return el('getSessionData', { id })
  let bytes = Buffer.from(JSON.stringify(events), 'utf8')
  if (hub.nul > 0) bytes = Buffer.concat([bytes, Buffer.alloc(hub.nul)])
  const base64 = bytes.toString('base64')
  const entry =
    hub.form === 'text'
      ? el('subKey', { key: 'events_b64' }, base64)
      : el('subKey', { key: 'events_b64' }, el('base64', {}, base64))
  return el('getSessionData', { id }, entry)
})

/** What the server fetches for `retrieveURL` when tests gave no canned answer: the URL itself. */
async function fetchUrl(attrs, element, sent) {
  const headers = {}
  const type = attrs['Content-Type']
  if (type) headers['Content-Type'] = `${type}/${attrs['Content-Subtype'] ?? 'plain'}`
  for (const field of childElements(child(element, 'supplFields') ?? element)) {
    if (field.tagName === 'field' && field.getAttribute('name'))
      headers[field.getAttribute('name')] = textOf(field)
  }
  const method = (attrs.method ?? (sent ? 'POST' : 'GET')).toUpperCase()
  const seconds = Number(attrs.timeout) > 0 ? Number(attrs.timeout) : 30
  try {
    const r = await fetch(attrs.url, {
      method,
      headers,
      body: method === 'GET' || method === 'HEAD' ? undefined : sent,
      signal: AbortSignal.timeout(seconds * 1000),
    })
    return { responseCode: r.status, body: await r.text() }
  } catch (err) {
    throw new VexmoError(`cannot retrieve ${attrs.url}: ${err.cause?.message ?? err.message}`)
  }
}

register('retrieveURL', async ({ world, id, attrs, element }) => {
  const canned = world.retrieve.get(attrs.url)
  const bodyElement = child(element, 'body')
  const sent = bodyElement ? (bodyElement.textContent ?? '') : ''
  if (!canned) {
    if (!/^https?:\/\//.test(attrs.url ?? '')) throw new VexmoError('unsupported URL')
    const got = await fetchUrl(attrs, element, sent)
    return el('retrievedURL', { id, responseCode: String(got.responseCode) }, esc(got.body))
  }
  canned.requests.push({
    method: attrs.method ?? 'GET',
    body: textOf(bodyElement),
    timeout: attrs.timeout,
  })
  return el('retrievedURL', { id, responseCode: String(canned.responseCode) }, esc(canned.body))
})
