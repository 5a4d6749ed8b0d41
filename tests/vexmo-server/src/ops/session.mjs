// Session and account operations.
import { child, el, esc, textOf } from '../xml.mjs'
import { register, VexmoError } from './registry.mjs'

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
  const stored = [...user.files.values()].reduce((n, f) => n + f.length, 0)
  return el(
    'currentStatus',
    { id },
    el('mailboxSize', {}, '0') +
      el('mailboxQuota', {}, String(1024 * 1024 * 1024)) +
      el('messagesTotal', {}, '0') +
      el('messagesUnread', {}, '0') +
      el('fileStorageSize', {}, String(stored)) +
      el('fileStorageQuota', {}, String(1024 * 1024 * 1024)) +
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

register('retrieveURL', ({ world, id, attrs, element }) => {
  const canned = world.retrieve.get(attrs.url)
  const sent = textOf(child(element, 'body'))
  if (!canned) return el('retrievedURL', { id, responseCode: '0' })
  canned.requests.push({ method: attrs.method ?? 'GET', body: sent, timeout: attrs.timeout })
  return el('retrievedURL', { id, responseCode: String(canned.responseCode) }, esc(canned.body))
})
