// POST /control/chat/<name> (JSON) steers the chat side behind the page; GET /control/chat/state
// and /control/chat/settings read it. Users are named by name or address.
import { readJson } from '../src/readJson.mjs'
import { imLogs } from './logs.mjs'
import { deliver, htmlXml, CHAT_STATES } from './messages.mjs'
import { PRESENCE_FORMS, changePresence, presenceXml } from './presence.mjs'
import { askToSee, changeRoster, putEntry } from './roster.mjs'
import { addressFor, addressOf, chatOf, pushTo, requestsOf, rosterOf, userAt } from './state.mjs'

function userOf(world, nameOrAddress) {
  const user = userAt(world, nameOrAddress)
  if (!user) throw new Error(`no such user: ${nameOrAddress ?? ''}`)
  return user
}

const FORMS_OF_ANSWER = ['mixed', 'list', 'text']

const commands = {
  // {from, to, text, html, state, duplicate}: `from` (a user, or any address) writes to `to`
  im(world, spec) {
    const to = userOf(world, spec.to)
    if (spec.state !== undefined && !CHAT_STATES.includes(spec.state))
      throw new Error(`state must be one of ${CHAT_STATES.join(', ')}`)
    if (!spec.text && !spec.state) throw new Error('text or state is required')
    const message = {
      text: spec.text,
      html: spec.html ? htmlXml(spec.html) : undefined,
      state: spec.state,
    }
    return deliver(world, addressFor(world, spec.from), to, message, spec.duplicate ? 2 : 1)
  },
  // {from, to, presence, status, type: "unavailable", form}: without `to`, `from` (a user) changes
  // presence and everyone who sees them gets it; with `to`, only `to` gets the element
  presence(world, spec) {
    const form = spec.form ?? 'children'
    if (!PRESENCE_FORMS.includes(form))
      throw new Error(`form must be one of ${PRESENCE_FORMS.join(', ')}`)
    const value = {
      presence: spec.type === 'unavailable' ? 'offline' : (spec.presence ?? 'online'),
      status: spec.status ?? '',
    }
    if (spec.to) {
      const xml = presenceXml(addressFor(world, spec.from), value, form)
      return { sessions: pushTo(world, chatOf(world), userOf(world, spec.to), 'presence', xml) }
    }
    return { sessions: changePresence(world, userOf(world, spec.from), value, form) }
  },
  // {user, peer, name, subscription, groups, ask}
  rosterItem(world, spec) {
    return putEntry(world, userOf(world, spec.user), addressFor(world, spec.peer), spec)
  },
  // {from, to}: `from` (a user, or any address) asks to see `to`
  subscribe(world, spec) {
    const to = userOf(world, spec.to)
    changeRoster(world, () => askToSee(world, addressFor(world, spec.from), to))
    return { requests: [...requestsOf(chatOf(world), to).keys()] }
  },
  // {user, count = 1, error}: the next signalBind requests (of that user) fail
  'fail-bind'(world, spec) {
    const chat = chatOf(world)
    chat.bindFailures.push({
      user: spec.user && userOf(world, spec.user).name,
      count: spec.count ?? 1,
      error: spec.error,
    })
    return { rules: chat.bindFailures.length }
  },
  // {presenceForm: "mixed" | "list" | "text"}
  settings(world, spec) {
    const chat = chatOf(world)
    if (spec.presenceForm !== undefined) {
      if (!FORMS_OF_ANSWER.includes(spec.presenceForm))
        throw new Error(`presenceForm must be one of ${FORMS_OF_ANSWER.join(', ')}`)
      chat.presenceForm = spec.presenceForm
    }
    return { presenceForm: chat.presenceForm }
  },
}

const queries = {
  // ?user: roster, open requests, presence, bound sessions, kept messages and logs
  state(world, url) {
    const user = userOf(world, url.searchParams.get('user'))
    const chat = chatOf(world)
    return {
      address: addressOf(user),
      roster: [...rosterOf(chat, user).values()],
      requests: [...requestsOf(chat, user).keys()],
      presence: user.presence,
      bindings: [...chat.bindings]
        .filter(([s]) => s.user === user && !s.ended)
        .map(([s, b]) => ({ session: s.id, ...b })),
      offline: (chat.offline.get(user.name) ?? []).length,
      logs: imLogs(chat, user).list(),
    }
  },
  settings: (world) => ({ presenceForm: chatOf(world).presenceForm }),
}

export async function handleChatControl(world, req, res) {
  const url = new URL(req.url, 'http://localhost')
  const m = /^\/control\/chat\/(.+)$/.exec(url.pathname)
  if (!m) return false
  const send = (status, value) => {
    res.writeHead(status, { 'Content-Type': 'application/json' })
    res.end(JSON.stringify(value))
  }
  try {
    if (req.method === 'GET' && queries[m[1]]) send(200, queries[m[1]](world, url))
    else if (req.method === 'POST' && commands[m[1]])
      send(200, commands[m[1]](world, await readJson(req)))
    else send(404, { error: `unknown control ${req.method} chat/${m[1]}` })
  } catch (err) {
    send(400, { error: err.message })
  }
  return true
}
