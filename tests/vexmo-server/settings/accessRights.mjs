// The helper program "accessrights": what the user shares and is shared, revoking, the send-as
// list (which keeps each grantee's `ZelvoSendAsGrantors` preference), the grantor's Sent box
// check and the second factor's enforcement. Each command answers one `taskEvent`
// "reportSearchResult" with {type "accessRightsData", command, data}. The control makes the
// helper missing (taskStart refuses the program) or silent (it starts and never answers).
import { el, esc } from '../src/xml.mjs'
import { programs } from '../src/ops/tasks.mjs'
import { mailOf } from '../mail/store.mjs'
import { accountOf, addressOf, settingsOf, userNamed } from './state.mjs'

function ownerPath(owner, path) {
  return `~${owner}/${path.replace(/^\/+/, '')}`
}

function sharedWith(list) {
  return list.map((s) => ({ identity: s.identity, rights: s.rights }))
}

function groupBy(list, key) {
  const out = new Map()
  for (const entry of list) out.set(entry[key], [...(out.get(entry[key]) ?? []), entry])
  return out
}

function myShares(world, user) {
  const { shares } = settingsOf(world)
  const mine = (list) => list.filter((s) => s.owner === user.name)
  return {
    mailboxShares: [...groupBy(mine(shares.mailbox), 'mailbox')].map(([mailbox, list]) => ({
      mailbox,
      sharedWith: sharedWith(list),
    })),
    fileShares: [...groupBy(mine(shares.file), 'path')].map(([path, list]) => ({
      path,
      sharedWith: sharedWith(list),
    })),
    accountACL: accountOf(world, user).acl.map((e) => ({ ...e })),
  }
}

function sharedWithMe(world, user) {
  const mailSubscriptions = [...mailOf(world, user).subscriptions]
    .filter((p) => p.startsWith('~'))
    .map((path) => {
      const slash = path.indexOf('/')
      return { owner: path.slice(1, slash), path, folder: path.slice(slash + 1) }
    })
  const fileSubscriptions = settingsOf(world)
    .shares.fileSubscriptions.filter((s) => s.user === user.name)
    .map((s) => ({ owner: s.owner, path: ownerPath(s.owner, s.path), folder: s.path }))
  return { mailSubscriptions, fileSubscriptions }
}

function revoke(world, user, { type, target, identity }) {
  const { shares } = settingsOf(world)
  const kind = { mailbox: 'mailbox', file: 'file' }[type]
  if (!kind) return { error: `unknown share type: ${type ?? ''}` }
  const field = kind === 'mailbox' ? 'mailbox' : 'path'
  const before = shares[kind].length
  shares[kind] = shares[kind].filter(
    (s) => !(s.owner === user.name && s[field] === target && s.identity === identity),
  )
  return shares[kind].length < before ? { success: true } : { error: 'no such share' }
}

function grantorsOf(grantee) {
  try {
    const list = JSON.parse(
      (grantee.prefs.get('ZelvoSendAsGrantors') ?? '[]')
        .replace(/&quot;/g, '"')
        .replace(/&apos;/g, "'")
        .replace(/&lt;/g, '<')
        .replace(/&gt;/g, '>')
        .replace(/&amp;/g, '&'),
    )
    return Array.isArray(list) ? list : []
  } catch {
    return []
  }
}

function setGrantors(world, grantee, list) {
  grantee.prefs.set('ZelvoSendAsGrantors', esc(JSON.stringify(list)))
  for (const session of world.target({ user: grantee.name })) session.push('<prefsModified/>')
}

/** Sets who may send as `user` (comma-separated names); each grantee's preference follows. */
export function updateSendAs(world, user, allowed) {
  const names = String(allowed ?? '')
    .split(',')
    .map((n) => n.trim())
    .filter(Boolean)
  const grantees = []
  for (const name of names) {
    const grantee = userNamed(world, name)
    if (!grantee) return { error: `unknown user: ${name}` }
    if (grantee === user) return { error: 'an account cannot send as itself' }
    if (!grantees.includes(grantee)) grantees.push(grantee)
  }
  const account = accountOf(world, user)
  const email = addressOf(user)
  for (const other of world.users.values()) {
    const kept = grantorsOf(other).filter((g) => g.email !== email)
    const entry = {
      email,
      realName: user.realName,
      sentBox: user.prefs.get('SentBox') || 'Sent Items',
    }
    const next = grantees.includes(other) ? [...kept, entry] : kept
    if (JSON.stringify(next) !== JSON.stringify(grantorsOf(other))) setGrantors(world, other, next)
  }
  account.sendAs = grantees.map((g) => g.name)
  return { success: true }
}

function sentBoxAccess(world, user, { grantor, sentBox }) {
  const owner = userNamed(world, grantor)
  if (!owner) return { hasAccess: false }
  const allowed = accountOf(world, owner).sendAs.includes(user.name)
  return { hasAccess: allowed && mailOf(world, owner).mailboxes.has(sentBox ?? '') }
}

function setX2Auth(user, enabled) {
  if (enabled !== 'YES' && enabled !== 'NO') return { error: `bad value: ${enabled ?? ''}` }
  if (enabled === 'YES' && !user.totpSecret) return { error: 'TOTP is not set up' }
  user.totpRequired = enabled === 'YES'
  return { success: true }
}

const commands = {
  getMyShares: (world, user) => myShares(world, user),
  getSharedWithMe: (world, user) => sharedWithMe(world, user),
  revokeAccess: (world, user, p) => revoke(world, user, p),
  getSendAsConfig: (world, user) => ({ allowed: [...accountOf(world, user).sendAs] }),
  updateSendAs: (world, user, p) => updateSendAs(world, user, p.allowed),
  checkSentBoxAccess: (world, user, p) => sentBoxAccess(world, user, p),
  getX2AuthStatus: (world, user) => ({ enforced: Boolean(user.totpRequired && user.totpSecret) }),
  setX2Auth: (world, user, p) => setX2Auth(user, p.enabled),
}

function report(task, command, data, form) {
  const payload = {
    type: 'accessRightsData',
    command,
    data: form === 'text' ? JSON.stringify(data) : data,
  }
  task.session.push(
    el(
      'taskEvent',
      { taskRef: task.ref, eventName: 'reportSearchResult' },
      esc(JSON.stringify(payload)),
    ),
  )
}

programs.set('accessrights', {
  available: (world) => settingsOf(world).helper.mode !== 'missing',
  start(task, param) {
    const { world, session } = task
    const helper = settingsOf(world).helper
    const command = param?.command ?? ''
    helper.log.push({ user: session.user.name, command, param })
    if (helper.mode === 'silent') return
    if (command === 'ping') {
      task.session.push(
        el(
          'taskEvent',
          { taskRef: task.ref, eventName: 'pong' },
          esc(JSON.stringify({ ok: true })),
        ),
      )
      return
    }
    let data
    if (param?.sessionid !== session.id) data = { error: 'the session id does not match' }
    else if (!Object.hasOwn(commands, command)) data = { error: `unknown command: ${command}` }
    else data = commands[command](world, session.user, param)
    report(task, command, data, helper.dataForm)
  },
})
