// Per-user file storage: the files' bytes live in `user.files` (path without a leading "/" →
// text or bytes); folders, times, attributes (access password, custom attributes, access rights),
// locks, subscriptions and limits live here. "~<owner>/<path>" names another user's file, which
// that owner's access rights must allow.
import { randomBytes } from 'node:crypto'
import { DOMAIN } from '../mail/store.mjs'
import { VexmoError } from '../src/ops/registry.mjs'

export const LOCKED = 'storage file is locked'
export const NO_LOCK = 'lock is not found'
export const DENIED = 'access denied'
export const QUOTA = 'storage quota exceeded'
export const TOO_MANY = 'too many files'

/** Default limits: 100 MB and 1000 files. Tests lower them with the control `files/limits`. */
const LIMITS = { sizeLimit: 100 * 1024 * 1024, filesLimit: 1000 }

const stores = new WeakMap()

/** The storage side of a user; made on first use, so that a reset (new user objects) clears it. */
export function storageOf(user) {
  let s = stores.get(user)
  if (!s) {
    s = {
      dirs: new Set(),
      times: new Map(), // path → {created, modified} in ms
      attrs: new Map(), // path → {accessPwd, customAttr: {name: value}, acl: [{user, rights}]}
      locks: new Map(), // path → {token, owner, holder, expires}
      subs: new Set(),
      limits: { ...LIMITS },
    }
    stores.set(user, s)
  }
  return s
}

export function normalise(path) {
  return String(path ?? '')
    .replace(/\/{2,}/g, '/')
    .replace(/^\/+|\/+$/g, '')
}

export function parentOf(path) {
  const i = path.lastIndexOf('/')
  return i < 0 ? '' : path.slice(0, i)
}

export function nameOf(path) {
  return path.slice(path.lastIndexOf('/') + 1)
}

/** The lock owner form of a user name. */
export function lockOwner(name) {
  return name.includes('@') ? name : `${name}@${DOMAIN}`
}

/** {owner, path} of a file name as the page sends it; "~owner/…" names another user's storage. */
export function locate(world, user, fileName) {
  let path = normalise(fileName)
  let owner = user
  const other = /^~([^/]+)(?:\/(.*))?$/.exec(path)
  if (other) {
    owner = world.users.get(other[1].replace(`@${DOMAIN}`, ''))
    if (!owner) throw new VexmoError('no such user')
    path = normalise(other[2])
  }
  return { owner, path }
}

export function isDir(owner, path) {
  if (path === '') return true
  if (storageOf(owner).dirs.has(path)) return true
  for (const key of owner.files.keys()) if (key.startsWith(`${path}/`)) return true
  return false
}

export function isFile(owner, path) {
  return owner.files.has(path)
}

export function exists(owner, path) {
  return isFile(owner, path) || isDir(owner, path)
}

/** The rights the requester has on a path of the owner's: all for the owner, else the access
 * list of the path or of its nearest folder that has one (an entry for the user, else "anyone"). */
export function rightsOn(owner, path, requester) {
  if (owner === requester) return 'lrwda'
  const attrs = storageOf(owner).attrs
  for (let p = path; ; p = parentOf(p)) {
    const acl = attrs.get(p)?.acl ?? []
    const hit =
      acl.find((e) => e.user === requester.name || e.user === lockOwner(requester.name)) ??
      acl.find((e) => e.user === 'anyone')
    if (hit) return hit.rights
    if (p === '') return ''
  }
}

export function need(owner, path, requester, right) {
  if (!rightsOn(owner, path, requester).includes(right)) throw new VexmoError(DENIED)
}

/** The live lock of a path (an expired one is dropped). */
export function liveLock(owner, path) {
  const locks = storageOf(owner).locks
  const lock = locks.get(path)
  if (lock && lock.expires <= Date.now()) {
    locks.delete(path)
    return null
  }
  return lock ?? null
}

/** Refuses a change of a path (or of a file below a folder) that another user has locked. */
export function checkUnlocked(owner, path, requester) {
  for (const [p] of storageOf(owner).locks) {
    if (p !== path && !p.startsWith(`${path}/`)) continue
    const lock = liveLock(owner, p)
    if (lock && lock.holder !== requester.name) throw new VexmoError(LOCKED)
  }
}

export function usage(owner) {
  let size = 0
  for (const content of owner.files.values()) size += content.length
  return { size, count: owner.files.size }
}

function touch(owner, path, now = Date.now()) {
  const times = storageOf(owner).times
  const before = times.get(path)
  times.set(path, { created: before?.created ?? now, modified: now })
}

export function timesOf(owner, path) {
  return storageOf(owner).times.get(path) ?? { created: 0, modified: 0 }
}

/** Makes the folders above a path (and the path itself when `self`). */
export function makeDirs(owner, path, self = false) {
  const dirs = storageOf(owner).dirs
  const parts = path.split('/').filter(Boolean)
  const upTo = self ? parts.length : parts.length - 1
  for (let i = 1; i <= upTo; i += 1) {
    const dir = parts.slice(0, i).join('/')
    if (!dirs.has(dir)) {
      dirs.add(dir)
      touch(owner, dir)
    }
  }
}

/** Stores bytes (or text) under a path within the owner's limits. */
export function putFile(owner, path, content) {
  if (path === '' || isDir(owner, path)) throw new VexmoError(`${nameOf(path)} is a directory`)
  const { limits } = storageOf(owner)
  const { size, count } = usage(owner)
  const old = owner.files.get(path)
  if (!old && count + 1 > limits.filesLimit) throw new VexmoError(TOO_MANY)
  if (size - (old?.length ?? 0) + content.length > limits.sizeLimit) throw new VexmoError(QUOTA)
  makeDirs(owner, path)
  owner.files.set(path, content)
  touch(owner, path)
}

/** The paths at and below a path, files and folders, in path order. */
export function pathsUnder(owner, path) {
  const prefix = path === '' ? '' : `${path}/`
  const out = new Set()
  for (const key of owner.files.keys()) if (key === path || key.startsWith(prefix)) out.add(key)
  for (const dir of storageOf(owner).dirs) if (dir === path || dir.startsWith(prefix)) out.add(dir)
  return [...out].sort()
}

/** Removes a file or a folder with everything in it; answers the removed paths. */
export function removeTree(owner, path) {
  const s = storageOf(owner)
  const gone = pathsUnder(owner, path)
  for (const p of gone) {
    owner.files.delete(p)
    s.dirs.delete(p)
    s.times.delete(p)
    s.attrs.delete(p)
    s.locks.delete(p)
  }
  return gone
}

/** Copies (or moves) a file or folder to a new path; answers the new paths. */
export function copyTree(owner, from, target, to, { move = false } = {}) {
  const src = storageOf(owner)
  const dst = storageOf(target)
  const made = []
  for (const p of pathsUnder(owner, from).sort()) {
    const q = to + p.slice(from.length)
    if (owner.files.has(p)) putFile(target, q, owner.files.get(p))
    else makeDirs(target, q, true)
    if (move && src.attrs.has(p)) dst.attrs.set(q, src.attrs.get(p))
    made.push(q)
  }
  if (move) removeTree(owner, from)
  return made
}

/** The direct children of a folder: [{path, name, directory}]. */
export function children(owner, dir) {
  const prefix = dir === '' ? '' : `${dir}/`
  const out = new Map()
  const add = (p) => {
    if (!p.startsWith(prefix) || p === dir) return
    const rest = p.slice(prefix.length)
    const name = rest.split('/')[0]
    const path = prefix + name
    if (!out.has(path)) out.set(path, { path, name, directory: rest.includes('/') })
    else if (rest.includes('/')) out.get(path).directory = true
  }
  for (const key of owner.files.keys()) add(key)
  for (const d of storageOf(owner).dirs) add(d)
  for (const d of storageOf(owner).dirs) if (out.has(d)) out.get(d).directory = true
  return [...out.values()].sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0))
}

export function attrsOf(owner, path) {
  const attrs = storageOf(owner).attrs
  if (!attrs.has(path)) attrs.set(path, { accessPwd: '', customAttr: {}, acl: [] })
  return attrs.get(path)
}

export function newToken() {
  return `opaquelocktoken:${randomBytes(12).toString('hex')}`
}

/** A compact date-time ("20261218T103000", local; "…Z" UTC) as milliseconds; NaN otherwise. */
export function parseCompact(text) {
  const m = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})(Z?)$/.exec(String(text ?? '').trim())
  if (!m) return Number.NaN
  const [y, mo, d, h, mi, s] = m.slice(1, 7).map(Number)
  return m[7] ? Date.UTC(y, mo - 1, d, h, mi, s) : new Date(y, mo - 1, d, h, mi, s).getTime()
}

/** Milliseconds as the UTC compact form "20261218T103000Z". */
export function compactUtc(ms) {
  return new Date(ms)
    .toISOString()
    .replace(/[-:]/g, '')
    .replace(/\.\d{3}/, '')
}
