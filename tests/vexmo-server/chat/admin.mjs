// "/sessionadmin.wzqk": the server's administration requests of a session, posted as a form
// (`session`, `op`, `paramType` "json", `param`). Of them the page uses `getAccountPresence`: a
// JSON map of each asked address to its presence, {presence: [state, status]} or {presence:
// state, status} ("mixed" alternates the two by position), or {error} for an unknown account.
import { chatOf, userAt } from './state.mjs'

const json = (status, value) => ({
  status,
  body: JSON.stringify(value),
  type: 'application/json; charset=utf-8',
})

const FORMS = {
  list: ({ presence, status }) => ({ presence: [presence, status] }),
  text: ({ presence, status }) => ({ presence, status }),
}

function getAccountPresence(world, addresses) {
  const form = chatOf(world).presenceForm
  const out = {}
  addresses.forEach((address, i) => {
    const user = userAt(world, address)
    if (!user) {
      out[address] = { error: 'unknown account' }
      return
    }
    const name = form === 'mixed' ? ['list', 'text'][i % 2] : form
    out[address] = FORMS[name](user.presence)
  })
  return out
}

/** The answer {status, body, type} of a request of that path, or null for other paths. */
export function sessionAdminRoute(world, url, method, body) {
  if (url.pathname !== '/sessionadmin.wzqk') return null
  if (method !== 'POST') return json(405, { error: 'POST a form' })
  const form = new URLSearchParams(body)
  const session = world.sessions.get(form.get('session') ?? '')
  if (!session || session.ended) return json(404, { error: 'unknown session' })
  if (form.get('op') !== 'getAccountPresence')
    return json(400, { error: `unknown operation: ${form.get('op') ?? ''}` })
  if (form.get('paramType') !== 'json') return json(400, { error: 'paramType must be json' })
  let addresses
  try {
    addresses = JSON.parse(form.get('param') ?? '')
  } catch {
    addresses = null
  }
  if (!Array.isArray(addresses) || !addresses.every((a) => typeof a === 'string'))
    return json(400, { error: 'param must be a JSON list of addresses' })
  return json(200, getAccountPresence(world, addresses))
}
