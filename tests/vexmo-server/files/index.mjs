// The files side of the test server: registers its requests and the "filesindex" program, and
// handles the control commands tests use to change files behind the page.
import './ops.mjs'
import { programs } from '../src/ops/tasks.mjs'
import { areaControl } from '../src/areaControl.mjs'
import { announceFiles } from './hub.mjs'
import { filesIndexProgram, filesSettings } from './indexTask.mjs'
import {
  attrsOf,
  compactUtc,
  isFile,
  liveLock,
  lockOwner,
  makeDirs,
  newToken,
  normalise,
  pathsUnder,
  putFile,
  storageOf,
} from './storage.mjs'

export { filesHub } from './hub.mjs'
export { sessionFilesRoute, publicRoute } from './routes.mjs'
export { officeRoute } from './office.mjs'

programs.set('filesindex', filesIndexProgram)

function userOf(world, name) {
  const user = world.users.get(name)
  if (!user) throw new Error('no such user')
  return user
}

const SETTINGS = ['inlineLimit', 'gateway', 'officeSilent']

const commands = {
  // {inlineLimit, gateway, officeSilent}
  settings(world, spec) {
    const s = filesSettings(world)
    for (const key of SETTINGS) if (spec[key] !== undefined) s[key] = spec[key]
    return Object.fromEntries(SETTINGS.map((k) => [k, s[k]]))
  },
  // {user, sizeLimit, filesLimit}
  limits(world, spec) {
    const { limits } = storageOf(userOf(world, spec.user))
    if (spec.sizeLimit !== undefined) limits.sizeLimit = spec.sizeLimit
    if (spec.filesLimit !== undefined) limits.filesLimit = spec.filesLimit
    return { ...limits }
  },
  // {user, path, text | base64, quiet}: a file written behind the page
  write(world, spec) {
    const user = userOf(world, spec.user)
    const path = normalise(spec.path)
    const bytes =
      spec.base64 !== undefined
        ? Buffer.from(spec.base64, 'base64')
        : Buffer.from(spec.text ?? '', 'utf8')
    putFile(user, path, bytes)
    if (!spec.quiet) announceFiles(world, user, { changed: [path] })
    return { path, size: bytes.length }
  },
  // {user, path}: a folder (and those above it)
  dir(world, spec) {
    const user = userOf(world, spec.user)
    makeDirs(user, normalise(spec.path), true)
    return {}
  },
  // {user, path, by, seconds = 300}: a lock on the user's file held by user `by`
  lock(world, spec) {
    const owner = userOf(world, spec.user)
    const holder = userOf(world, spec.by)
    const path = normalise(spec.path)
    if (!isFile(owner, path)) throw new Error('no such file')
    const lock = {
      token: newToken(),
      holder: holder.name,
      owner: lockOwner(holder.name),
      expires: Date.now() + (spec.seconds ?? 300) * 1000,
    }
    storageOf(owner).locks.set(path, lock)
    announceFiles(world, owner, { changed: [path] })
    return { token: lock.token, timeTill: compactUtc(lock.expires) }
  },
  // {user, path?}: the user's locks (of that path) run out now
  'expire-locks'(world, spec) {
    const owner = userOf(world, spec.user)
    const locks = storageOf(owner).locks
    for (const [path, lock] of locks) {
      if (!spec.path || normalise(spec.path) === path) lock.expires = Date.now() - 1
    }
    return {}
  },
  // {user, path, accessPwd, acl: [{user, rights}], customAttr: {name: value}}
  attrs(world, spec) {
    const owner = userOf(world, spec.user)
    const attrs = attrsOf(owner, normalise(spec.path))
    if (spec.accessPwd !== undefined) attrs.accessPwd = spec.accessPwd
    if (spec.acl !== undefined) attrs.acl = spec.acl
    if (spec.customAttr !== undefined) attrs.customAttr = { ...spec.customAttr }
    announceFiles(world, owner, { changed: [normalise(spec.path)] })
    return {}
  },
}

const queries = {
  // ?user: the stored tree with attributes, live locks and subscriptions
  state(world, url) {
    const owner = userOf(world, url.searchParams.get('user'))
    const s = storageOf(owner)
    return {
      files: pathsUnder(owner, '')
        .filter((p) => owner.files.has(p))
        .sort()
        .map((p) => ({ path: p, size: owner.files.get(p).length })),
      dirs: [...s.dirs].sort(),
      attrs: Object.fromEntries(s.attrs),
      locks: Object.fromEntries(
        [...s.locks.keys()]
          .map((p) => [p, liveLock(owner, p)])
          .filter(([, l]) => l)
          .map(([p, l]) => [
            p,
            { owner: l.owner, holder: l.holder, timeTill: compactUtc(l.expires) },
          ]),
      ),
      subscriptions: [...s.subs],
      limits: s.limits,
    }
  },
  // ?user&path: one file's bytes as base64
  file(world, url) {
    const owner = userOf(world, url.searchParams.get('user'))
    const content = owner.files.get(normalise(url.searchParams.get('path')))
    if (content === undefined) throw new Error('no such file')
    return { base64: Buffer.from(content).toString('base64') }
  },
  office(world) {
    const s = filesSettings(world)
    return { opens: s.officeOpens, messages: s.officeMessages }
  },
  settings(world) {
    return commands.settings(world, {})
  },
}

/** Handles "/control/files/<name>"; false for other paths. */
export const handleFilesControl = areaControl('files', commands, queries)
