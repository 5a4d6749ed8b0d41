// Where a user's recipients come from: contacts and groups in the contacts mailbox (a group is an
// item whose E-To is "GROUP", its members a vCardGroup when read), the recently used addresses
// (`datasetList` "RecentAddresses") and the domain directory (`listDirectory`).
import { operations, register } from '../src/ops/registry.mjs'
import { el, esc } from '../src/xml.mjs'
import { DOMAIN, appendMessage, mailOf, nextMessageId } from '../mail/store.mjs'
import { buildMime } from '../mail/mime.mjs'
import { readJson } from '../src/readJson.mjs'

// Per world (keyed by its user map, which a reset replaces): recent addresses per user, extra
// directory entries, and the members of each group item.
const states = new WeakMap()
function stateOf(world) {
  let s = states.get(world.users)
  if (!s) {
    s = { recent: new Map(), directory: [], members: new WeakMap() }
    states.set(world.users, s)
  }
  return s
}

/** The directory: every user of the server, then the entries a test added. */
function directoryOf(world) {
  const users = [...world.users.values()].map((u) => ({
    cn: u.realName || u.name,
    displayName: u.realName || '',
    mail: `${u.name}@${DOMAIN}`,
  }))
  return [...users, ...stateOf(world).directory]
}

/** The words an LDAP-like filter looks for ("(|(cn=*ann*)(mail=*ann*))"), or the text itself. */
function filterWords(filter) {
  if (!filter) return []
  if (!filter.startsWith('(')) return [filter.toLowerCase()]
  const words = []
  for (const m of filter.matchAll(/=\*?((?:\\.|[^*)\\])+)\*?\)/g))
    words.push(m[1].replace(/\\(.)/g, '$1').toLowerCase())
  return [...new Set(words)]
}

register('datasetList', ({ world, user, attrs, id }) => {
  if (attrs.dataset !== 'RecentAddresses') return ''
  return (stateOf(world).recent.get(user.name) ?? [])
    .map((address, n) =>
      el(
        'datasetData',
        { id, key: `recent${n}` },
        el('subKey', { key: 'addressbook.Email' }, esc(address)),
      ),
    )
    .join('')
})

register('listDirectory', ({ world, attrs, id }) => {
  const words = filterWords(attrs.filter ?? '')
  const limit = Number(attrs.limit ?? 50) || 50
  return directoryOf(world)
    .filter(
      (e) =>
        words.length === 0 ||
        words.some((w) => [e.cn, e.mail, e.displayName].some((v) => v?.toLowerCase().includes(w))),
    )
    .slice(0, limit)
    .map((e) =>
      el(
        'directoryData',
        { id, name: `uid=${e.mail.split('@')[0]},dc=${DOMAIN}` },
        Object.entries(e)
          .filter(([, v]) => v)
          .map(([k, v]) => el('field', { name: k }, esc(v)))
          .join(''),
      ),
    )
    .join('')
})

// Reading a group item adds its members, as the server's vCard of a group carries them.
const plainRead = operations.get('folderRead')
if (!plainRead) throw new Error('the mail requests must be registered before the contacts')
register('folderRead', (ctx) => {
  const out = plainRead.handler(ctx)
  const view = ctx.session.mailHandles?.get(ctx.attrs.folder ?? '')
  const message = view?.mailbox.messages.get(Number(ctx.attrs.UID))
  const members = message && stateOf(ctx.world).members.get(message)
  if (!members) return out
  const group =
    el('NAME', {}, esc(message.fields.subject)) +
    members
      .map((m) => el('MEMBER', m.cn ? { CN: m.cn } : {}, el('VALUE', {}, esc(`mailto:${m.email}`))))
      .join('')
  const at = out.lastIndexOf('</EMail>')
  return `${out.slice(0, at)}${el('vCardGroup', {}, group)}${out.slice(at)}`
})

function addItem(world, user, to, subject) {
  const mailbox = mailOf(world, user).mailboxes.get('Contacts')
  return appendMessage(world, user, mailbox, {
    mime: buildMime({
      from: `${user.name}@${DOMAIN}`,
      to,
      subject,
      text: '',
      messageId: nextMessageId(world),
    }),
  })
}

/** POST /control/contacts/set {user, contacts: [{name, email}], groups: [{name, members: [{cn,
 * email}]}], recent: [address], directory: [{cn, mail, displayName}]}; the demo seed too. */
export function setContacts(world, body) {
  const user = world.users.get(body.user ?? 'alice')
  if (!user) throw new Error(`unknown user ${body.user}`)
  const s = stateOf(world)
  for (const c of body.contacts ?? []) addItem(world, user, c.email, c.name ?? '')
  for (const g of body.groups ?? []) {
    const item = addItem(world, user, 'GROUP', g.name ?? '')
    s.members.set(item, g.members ?? [])
  }
  if (body.recent) s.recent.set(user.name, [...body.recent])
  if (body.directory) s.directory.push(...body.directory)
  return { ok: true }
}

const commands = { set: setContacts }

export async function handleContactsControl(world, req, res) {
  const m = /^\/control\/contacts\/(.+)$/.exec(new URL(req.url, 'http://localhost').pathname)
  if (!m) return false
  const send = (status, value) => {
    res.writeHead(status, { 'Content-Type': 'application/json' })
    res.end(JSON.stringify(value))
  }
  try {
    if (req.method === 'POST' && commands[m[1]])
      send(200, commands[m[1]](world, await readJson(req)))
    else send(404, { error: `unknown control ${req.method} contacts/${m[1]}` })
  } catch (err) {
    send(400, { error: err.message })
  }
  return true
}
