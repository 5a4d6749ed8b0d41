// The settings side's state per world (keyed by its user map, which a reset replaces): the
// recorded preference requests, the mail the rules sent, the access-rights helper's mode and the
// shares it reports, and per user the rules, remembered address lists, account access list,
// send-as list, S/MIME certificate and the raw authenticator secret.
import { DOMAIN } from '../mail/store.mjs'
import { seededCertificate } from './certificates.mjs'

// The password that protects the seeded certificate's key (the same text the mail and compose
// sides' locked mailboxes and signing expect).
export const SMIME_PASSWORD = 'smime-secret'

const states = new WeakMap()

function seedShares() {
  return {
    mailbox: [
      { owner: 'bob', mailbox: 'Shared', identity: 'alice', rights: 'lrs' },
      { owner: 'alice', mailbox: 'Projects', identity: 'bob', rights: 'lrswipkxte' },
    ],
    file: [{ owner: 'alice', path: '/public/plan.txt', identity: 'bob', rights: 'r' }],
    fileSubscriptions: [{ user: 'alice', owner: 'bob', path: '/public/notes.txt' }],
  }
}

export function settingsOf(world) {
  let s = states.get(world.users)
  if (!s) {
    s = {
      prefsLog: [],
      sent: [],
      helper: { mode: 'normal', dataForm: 'object', log: [] },
      shares: seedShares(),
      accounts: new Map(),
      seq: 0,
    }
    states.set(world.users, s)
  }
  return s
}

/** The settings of one user, seeded on first use: alice holds a certificate. */
export function accountOf(world, user) {
  const s = settingsOf(world)
  let a = s.accounts.get(user.name)
  if (!a) {
    a = {
      rules: [],
      lists: new Map(),
      acl: [],
      sendAs: [],
      smime: user.name === 'alice' ? { ...seededCertificate(), password: SMIME_PASSWORD } : null,
      smimeForm: 'nested',
      totpRaw: null,
    }
    s.accounts.set(user.name, a)
  }
  return a
}

export const addressOf = (user) => `${user.name}@${DOMAIN}`

/** A user named by name or by address in the server's domain, or null. */
export function userNamed(world, text) {
  const t = String(text ?? '')
    .trim()
    .toLowerCase()
  const local = t.endsWith(`@${DOMAIN}`) ? t.slice(0, -DOMAIN.length - 1) : t
  return world.users.get(local) ?? null
}
