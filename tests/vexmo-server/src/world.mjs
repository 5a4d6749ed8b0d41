// The server's whole state; `reset` brings back the seeded state.
import { seedUsers } from './seed.mjs'
import { Session } from './session.mjs'

export class World {
  constructor(extraSeed = null) {
    this.extraSeed = extraSeed
    this.reset()
  }

  reset() {
    for (const session of this.sessions?.values() ?? []) session.end(404)
    this.release()
    this.users = new Map()
    for (const u of seedUsers()) this.addUser(u)
    this.sessions = new Map()
    this.log = []
    this.byes = []
    this.rules = []
    this.maxWaitCap = null
    this.cors = true
    this.retrieve = new Map()
    this.uploads = new Map()
    this.mailSubmissions = []
    this.logSeq = 0
    this.extraSeed?.(this)
  }

  /** A user of the seed's form: {name, password, realName, totp, prefs, files}. */
  addUser(u) {
    this.users.set(u.name, {
      name: u.name,
      password: u.password,
      realName: u.realName,
      totpSecret: u.totp === 'none' || u.totp === 'uninitialised' ? null : u.totp,
      totpRequired: u.totp !== 'none',
      prefs: new Map(Object.entries(u.prefs)),
      files: new Map(Object.entries(u.files)),
      presence: { presence: 'offline', status: '' },
    })
  }

  newSession(user, verified) {
    const session = new Session(user, verified)
    this.sessions.set(session.id, session)
    return session
  }

  /** The live sessions named by a control request: {session} or {user}. */
  target(spec) {
    if (spec.session) {
      const s = this.sessions.get(spec.session)
      return s && !s.ended ? [s] : []
    }
    return [...this.sessions.values()].filter(
      (s) => !s.ended && (!spec.user || s.user.name === spec.user),
    )
  }

  record(entry) {
    this.logSeq += 1
    const full = { seq: this.logSeq, time: Date.now(), ...entry }
    this.log.push(full)
    return full
  }

  /** While requests are held (those of `user`, or all): each waits until `release`. */
  holdRequests(user) {
    this.held ??= []
    this.heldUser = user ?? null
  }

  /** Whether a request of `user` (null when it names none) is held now. */
  holds(user) {
    return this.held !== null && (this.heldUser === null || this.heldUser === user)
  }

  /** Lets every held request go on, in arrival order; later requests are no longer held. */
  release() {
    const waiting = this.held ?? []
    this.held = null
    this.heldUser = null
    for (const go of waiting) go()
    return waiting.length
  }

  /** Resolves when the held request may go on. */
  passHold() {
    return new Promise((go) => this.held.push(go))
  }

  /** The first fail/delay rule matching a request, used up when its count runs out. */
  takeRule(request) {
    const index = this.rules.findIndex(
      (r) =>
        (!r.path || request.path.includes(r.path)) &&
        (!r.op || request.ops.includes(r.op)) &&
        (!r.method || r.method === request.method) &&
        (!r.server || r.server === request.server),
    )
    if (index < 0) return null
    const rule = this.rules[index]
    rule.count -= 1
    if (rule.count <= 0) this.rules.splice(index, 1)
    return rule
  }
}
