// POST/GET "/control/settings/<name>": what tests read back and set on the settings side.
import { areaControl } from '../src/areaControl.mjs'
import { buildMime } from '../mail/mime.mjs'
import { nextMessageId } from '../mail/store.mjs'
import { accountOf, settingsOf } from './state.mjs'
import { describe } from './certificates.mjs'
import { applyPreset } from './presetPrefs.mjs'
import { receiveMail } from './ruleMail.mjs'

function userOf(world, name) {
  const user = world.users.get(name ?? '')
  if (!user) throw new Error(`no such user: ${name}`)
  return user
}

/** A message of the deliver control: its MIME, or one built with extra header lines first. */
function mimeOf(world, m) {
  if (m.mime) return m.mime
  const built = buildMime({
    from: m.from ?? 'Carol Chen <carol@example.test>',
    to: m.to ?? 'alice@example.test',
    subject: m.subject ?? 'Hello',
    text: m.text ?? '',
    date: m.date,
    messageId: nextMessageId(world),
  })
  const extra = Object.entries(m.headers ?? {}).map(([k, v]) => `${k}: ${v}`)
  return [...extra, built].join('\r\n')
}

const commands = {
  // {user, messages: [{from, to, subject, text, date, headers: {name: value}, mime}], at}: mail
  // arriving through the user's rules
  deliver(world, spec) {
    const user = userOf(world, spec.user)
    return {
      results: (spec.messages ?? []).map((m) =>
        receiveMail(world, user, mimeOf(world, m), spec.at ?? Date.now()),
      ),
    }
  },
  // {user, list, addresses}: a remembered address list
  lists(world, spec) {
    const account = accountOf(world, userOf(world, spec.user))
    account.lists.set(spec.list, new Set((spec.addresses ?? []).map((a) => a.toLowerCase())))
    return {}
  },
  // {user}: a preference for every settings tab, some left out
  preset(world, spec) {
    const user = userOf(world, spec.user)
    applyPreset(user)
    return Object.fromEntries(user.prefs)
  },
  // {mode: "normal" | "missing" | "silent", dataForm: "object" | "text"}
  accessrights(world, spec) {
    const helper = settingsOf(world).helper
    if (spec.mode !== undefined) {
      if (!['normal', 'missing', 'silent'].includes(spec.mode))
        throw new Error(`unknown mode: ${spec.mode}`)
      helper.mode = spec.mode
    }
    if (spec.dataForm !== undefined) helper.dataForm = spec.dataForm
    return { mode: helper.mode, dataForm: helper.dataForm }
  },
  // {mailbox: [{owner, mailbox, identity, rights}], file: [{owner, path, identity, rights}],
  //  fileSubscriptions: [{user, owner, path}]}: each list given replaces the stored one
  shares(world, spec) {
    const { shares } = settingsOf(world)
    for (const key of ['mailbox', 'file', 'fileSubscriptions']) {
      if (spec[key]) shares[key] = spec[key].map((e) => ({ ...e }))
    }
    return shares
  },
  // {user, form: "nested" | "flat" | "x509", remove}: the status answer's form; remove drops the
  // certificate
  smime(world, spec) {
    const account = accountOf(world, userOf(world, spec.user))
    if (spec.form !== undefined) account.smimeForm = spec.form
    if (spec.remove) account.smime = null
    return { form: account.smimeForm, exists: account.smime !== null }
  },
}

const queries = {
  // ?user&since: the recorded prefsRead and prefsStore requests, bodies as sent
  prefs: (world, url) => {
    const user = url.searchParams.get('user')
    const since = Number(url.searchParams.get('since') ?? 0)
    return settingsOf(world).prefsLog.filter((e) => e.seq > since && (!user || e.user === user))
  },
  // ?user: the replies and forwards the user's rules sent
  sent: (world, url) => {
    const user = url.searchParams.get('user')
    return settingsOf(world).sent.filter((e) => !user || e.user === user)
  },
  // ?user: everything of the account the settings view changes
  account: (world, url) => {
    const user = userOf(world, url.searchParams.get('user'))
    const a = accountOf(world, user)
    const sessions = world.target({ user: user.name })
    return {
      password: user.password,
      recoveryEmail: user.prefs.get('RecoverPassword') ?? null,
      rules: a.rules,
      lists: Object.fromEntries([...a.lists].map(([k, v]) => [k, [...v]])),
      acl: a.acl,
      sendAs: a.sendAs,
      totp: {
        secret: user.totpSecret,
        raw: a.totpRaw?.secret === user.totpSecret ? a.totpRaw.raw : null,
        enforced: Boolean(user.totpRequired),
      },
      smime: a.smime
        ? {
            ...describe(a.smime.cert),
            password: a.smime.password,
            unlocked: sessions.filter((s) => s.smimeUnlocked).map((s) => s.id),
          }
        : null,
    }
  },
  // the helper's mode and the commands it received
  accessrights: (world) => settingsOf(world).helper,
}

/** Handles "/control/settings/<name>"; false for other paths. */
export const handleSettingsControl = areaControl('settings', commands, queries)
