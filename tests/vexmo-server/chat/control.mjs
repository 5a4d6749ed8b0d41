// POST /control/chat/<name> (JSON) steers the chat side behind the page; GET /control/chat/state
// and /control/chat/settings read it. Users are named by name or address.
import { areaControl } from '../src/areaControl.mjs'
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
  im(world, body) {
    const to = userOf(world, body.to)
    if (body.state !== undefined && !CHAT_STATES.includes(body.state))
      throw new Error(`state must be one of ${CHAT_STATES.join(', ')}`)
    if (!body.text && !body.state) throw new Error('text or state is required')
    const message = {
      text: body.text,
      html: body.html ? htmlXml(body.html) : undefined,
      state: body.state,
    }
    return deliver(world, addressFor(world, body.from), to, message, body.duplicate ? 2 : 1)
  },
  // {from, to, presence, status, type: "unavailable", form}: without `to`, `from` (a user) changes
  // presence and everyone who sees them gets it; with `to`, only `to` gets the element
  presence(world, body) {
    const form = body.form ?? 'children'
    if (!PRESENCE_FORMS.includes(form))
      throw new Error(`form must be one of ${PRESENCE_FORMS.join(', ')}`)
    const value = {
      presence: body.type === 'unavailable' ? 'offline' : (body.presence ?? 'online'),
      status: body.status ?? '',
    }
    if (body.to) {
      const xml = presenceXml(addressFor(world, body.from), value, form)
      return { sessions: pushTo(world, chatOf(world), userOf(world, body.to), 'presence', xml) }
    }
    // as another client of that user would: the user's sessions read their preferences again
    const user = userOf(world, body.from)
    const sessions = changePresence(world, user, value, form)
    for (const s of world.target({ user: user.name })) s.push('<prefsModified/>')
    return { sessions }
  },
  // {user, peer, name, subscription, groups, ask}
  rosterItem(world, body) {
    return putEntry(world, userOf(world, body.user), addressFor(world, body.peer), body)
  },
  // {from, to}: `from` (a user, or any address) asks to see `to`
  subscribe(world, body) {
    const to = userOf(world, body.to)
    changeRoster(world, () => askToSee(world, addressFor(world, body.from), to))
    return { requests: [...requestsOf(chatOf(world), to).keys()] }
  },
  // {user, count = 1, error}: the next signalBind requests (of that user) fail
  'fail-bind'(world, body) {
    const chat = chatOf(world)
    chat.bindFailures.push({
      user: body.user && userOf(world, body.user).name,
      count: body.count ?? 1,
      error: body.error,
    })
    return { rules: chat.bindFailures.length }
  },
  // {presenceForm: "mixed" | "list" | "text"}
  settings(world, body) {
    const chat = chatOf(world)
    if (body.presenceForm !== undefined) {
      if (!FORMS_OF_ANSWER.includes(body.presenceForm))
        throw new Error(`presenceForm must be one of ${FORMS_OF_ANSWER.join(', ')}`)
      chat.presenceForm = body.presenceForm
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

export const handleChatControl = areaControl('chat', commands, queries)
