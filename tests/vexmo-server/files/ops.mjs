// The file storage requests: listing, reading, writing, uploads, copies and moves, attributes,
// locks, subscriptions and the template files of the "zelvo" skin. Every change is pushed to the
// owner's hub sessions.
import { child, childElements, el, esc, textOf } from '../src/xml.mjs'
import { register, VexmoError } from '../src/ops/registry.mjs'
import { uploadedFile } from '../compose/uploadForm.mjs'
import { announceFiles } from './hub.mjs'
import { TEMPLATES } from './templates.mjs'
import {
  DENIED,
  LOCKED,
  NO_LOCK,
  attrsOf,
  checkUnlocked,
  children,
  compactUtc,
  copyTree,
  exists,
  isDir,
  isFile,
  liveLock,
  locate,
  lockOwner,
  makeDirs,
  need,
  newToken,
  parseCompact,
  putFile,
  removeTree,
  rightsOn,
  storageOf,
  timesOf,
  usage,
} from './storage.mjs'

const EXISTS = 'file already exists'
const LOCK_SECONDS = 300

const noFile = (name) => new VexmoError(`no such file: ${name ?? ''}`)

/** {owner, path} of the request's `fileName`, the requester holding `right` on it. */
function target(ctx, right, name = ctx.attrs.fileName) {
  const hit = locate(ctx.world, ctx.user, name)
  need(hit.owner, hit.path, ctx.user, right)
  return hit
}

function mimeTypeOf(name) {
  const types = {
    txt: 'text/plain',
    csv: 'text/csv',
    pdf: 'application/pdf',
    png: 'image/png',
    jpg: 'image/jpeg',
    docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
    xlsx: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
    pptx: 'application/vnd.openxmlformats-officedocument.presentationml.presentation',
  }
  return types[name.slice(name.lastIndexOf('.') + 1).toLowerCase()] ?? 'application/octet-stream'
}

function infoOf(owner, entry) {
  const times = timesOf(owner, entry.path)
  const content = owner.files.get(entry.path)
  return el('fileInfo', {
    fileName: entry.name,
    type: entry.directory ? 'directory' : 'file',
    size: entry.directory ? undefined : String(content?.length ?? 0),
    timeModified: times.modified ? compactUtc(times.modified) : undefined,
    timeCreated: times.created ? compactUtc(times.created) : undefined,
    mimeType: entry.directory ? undefined : mimeTypeOf(entry.name),
  })
}

/** A filter with "*" and "?" as wildcards, else the exact name. */
function filterMatches(filter, name) {
  if (!filter) return true
  const pattern = filter
    .replace(/[.+^${}()|[\]\\]/g, '\\$&')
    .replace(/\*/g, '.*')
    .replace(/\?/g, '.')
  return new RegExp(`^${pattern}$`).test(name)
}

register('fileList', (ctx) => {
  const { owner, path } = target(ctx, 'l', ctx.attrs.directory ?? '')
  if (!isDir(owner, path)) throw new VexmoError(`unknown directory: ${ctx.attrs.directory ?? ''}`)
  const hidden = ctx.attrs.showHidden === 'yes'
  const entries = children(owner, path).filter(
    (c) =>
      filterMatches(ctx.attrs.filter, c.name) &&
      (hidden || ctx.attrs.filter || (!c.name.startsWith('.') && c.name !== 'allow_index')),
  )
  return el(
    'fileList',
    { id: ctx.id, directory: ctx.attrs.directory ?? '' },
    entries.map((e) => infoOf(owner, e)).join(''),
  )
})

register('fileDirInfo', (ctx) => {
  const { owner, path } = target(ctx, 'l', ctx.attrs.directory ?? '')
  const { size, count } = usage(owner)
  const { limits, dirs } = storageOf(owner)
  return el('fileDirInfo', {
    id: ctx.id,
    directory: path,
    totalSize: String(size),
    fileCount: String(count),
    dirCount: String(dirs.size),
    sizeLimit: String(limits.sizeLimit),
    filesLimit: String(limits.filesLimit),
  })
})

register('fileRead', (ctx) => {
  const { owner, path } = target(ctx, 'r')
  const content = owner.files.get(path)
  if (content === undefined) throw noFile(ctx.attrs.fileName)
  if (ctx.attrs.type === 'vcard') return el('fileRead', { id: ctx.id }, el('fileData', {}, content))
  const bytes = Buffer.from(content)
  const position = Math.max(0, Number(ctx.attrs.position ?? 0) || 0)
  const limit = ctx.attrs.limit === undefined ? bytes.length : Number(ctx.attrs.limit) || 0
  const slice = bytes.subarray(position, position + limit)
  const inner =
    ctx.attrs.type === 'binary'
      ? el('base64', {}, slice.toString('base64'))
      : esc(slice.toString('utf8'))
  return el('fileRead', { id: ctx.id, fileSize: String(bytes.length) }, inner)
})

/** The bytes a fileWrite carries: a `base64` child (any namespace) or the text. */
function writtenBytes(element, type) {
  const base64 = childElements(element).find((c) => c.localName === 'base64')
  if (base64) return Buffer.from(textOf(base64).replace(/\s+/g, ''), 'base64')
  if (type === 'binary') throw new VexmoError('binary data expected in a base64 element')
  return Buffer.from(element.textContent ?? '', 'utf8')
}

register('fileWrite', (ctx) => {
  const { world, user, attrs, element, body } = ctx
  const { owner, path } = target(ctx, 'w')
  checkUnlocked(owner, path, user)
  if (attrs.type === 'vcard') {
    putFile(owner, path, body)
    announceFiles(world, owner, { changed: [path] })
    return ''
  }
  const bytes = writtenBytes(element, attrs.type)
  const old = owner.files.get(path)
  const position = attrs.position ?? ''
  let content = bytes
  if (position === 'new') {
    if (old !== undefined || isDir(owner, path)) throw new VexmoError(EXISTS)
  } else if (attrs.append === 'yes' || position === 'end') {
    content = Buffer.concat([Buffer.from(old ?? ''), bytes])
  } else if (/^\d+$/.test(position)) {
    const before = Buffer.from(old ?? '')
    const at = Number(position)
    const head = Buffer.alloc(Math.max(at, 0))
    before.copy(head, 0, 0, Math.min(at, before.length))
    const tail = before.subarray(at + bytes.length)
    content = Buffer.concat([head, bytes, tail])
  }
  putFile(owner, path, content)
  announceFiles(world, owner, { changed: [path] })
  return el('fileWrite', { id: ctx.id, fileSize: String(content.length) })
})

register('fileStore', (ctx) => {
  const { world, session, user, attrs } = ctx
  const upload = world.uploads.get(attrs.uploadID ?? '')
  if (!upload || upload.session !== session.id)
    throw new VexmoError(`unknown upload ${attrs.uploadID ?? ''}`)
  const { owner, path } = target(ctx, 'w')
  if (exists(owner, path) && attrs.overwrite !== 'yes') throw new VexmoError(EXISTS)
  checkUnlocked(owner, path, user)
  putFile(owner, path, uploadedFile(upload.bytes).bytes)
  world.uploads.delete(attrs.uploadID)
  announceFiles(world, owner, { changed: [path] })
  return ''
})

register('clearUploaded', ({ world, session, attrs }) => {
  for (const [id, upload] of world.uploads) {
    if (upload.session === session.id && (!attrs.uploadID || attrs.uploadID === id))
      world.uploads.delete(id)
  }
  return ''
})

function removeOp(kind) {
  return (ctx) => {
    const { owner, path } = target(ctx, 'd')
    const found = kind === 'dir' ? isDir(owner, path) && path !== '' : isFile(owner, path)
    if (!found) throw noFile(ctx.attrs.fileName)
    checkUnlocked(owner, path, ctx.user)
    const gone = removeTree(owner, path)
    announceFiles(ctx.world, owner, { removed: gone })
    return ''
  }
}
register('fileRemove', removeOp('file'))
register('fileDirRemove', removeOp('dir'))

function copyOp(move) {
  return (ctx) => {
    const from = target(ctx, move ? 'd' : 'r')
    const to = target(ctx, 'w', ctx.attrs.newName)
    if (!exists(from.owner, from.path) || from.path === '') throw noFile(ctx.attrs.fileName)
    if (to.path === '' || (to.owner === from.owner && to.path.startsWith(`${from.path}/`)))
      throw new VexmoError(`cannot ${move ? 'move' : 'copy'} a folder into itself`)
    if (to.owner === from.owner && to.path === from.path) return ''
    if (exists(to.owner, to.path)) {
      if (ctx.attrs.overwrite !== 'yes') throw new VexmoError(EXISTS)
      checkUnlocked(to.owner, to.path, ctx.user)
      // a file written over keeps its attributes and lock (the office editor saves this way)
      const overFile = isFile(to.owner, to.path) && isFile(from.owner, from.path)
      if (!overFile) announceFiles(ctx.world, to.owner, { removed: removeTree(to.owner, to.path) })
    }
    if (move) checkUnlocked(from.owner, from.path, ctx.user)
    const made = copyTree(from.owner, from.path, to.owner, to.path, { move })
    if (move) announceFiles(ctx.world, from.owner, { removed: [from.path] })
    announceFiles(ctx.world, to.owner, { changed: made })
    return ''
  }
}
register('fileCopy', copyOp(false))
register('fileRename', copyOp(true))
register('fileDirRename', copyOp(true))

register('fileDirCreate', (ctx) => {
  const { owner, path } = target(ctx, 'w')
  if (path === '' || exists(owner, path)) throw new VexmoError(EXISTS)
  makeDirs(owner, path, true)
  announceFiles(ctx.world, owner, { changed: [path] })
  return ''
})

/** The attribute elements of a path as fileAttrRead answers them. */
function attributesXml(owner, path, requester) {
  const attrs = storageOf(owner).attrs.get(path)
  let out = ''
  if (attrs?.accessPwd) out += el('accessPwd', {}, el('key', {}, esc(attrs.accessPwd)))
  const custom = Object.entries(attrs?.customAttr ?? {})
  if (custom.length) {
    out += el('customAttr', {}, custom.map(([k, v]) => el(k, {}, esc(v))).join(''))
  }
  if (attrs?.acl?.length) {
    out += el(
      'ACL',
      {},
      attrs.acl.map((e) => el('subKey', { key: e.user }, esc(e.rights))).join(''),
    )
  }
  const lock = liveLock(owner, path)
  if (lock) {
    const mine = lock.holder === requester.name
    out += el(
      'locks',
      {},
      el(
        'elem',
        {},
        el('owner', {}, esc(lock.owner)) +
          (mine ? el('token', {}, esc(lock.token)) : '') +
          el('expires', {}, compactUtc(lock.expires)),
      ),
    )
  }
  return out
}

register('fileAttrRead', (ctx) => {
  const { owner, path } = target(ctx, 'l')
  if (!exists(owner, path)) throw noFile(ctx.attrs.fileName)
  return el(
    'fileAttrRead',
    { id: ctx.id, fileName: ctx.attrs.fileName },
    attributesXml(owner, path, ctx.user),
  )
})

register('fileAttrWrite', (ctx) => {
  const { owner, path } = target(ctx, 'a')
  if (!exists(owner, path)) throw noFile(ctx.attrs.fileName)
  const attrs = attrsOf(owner, path)
  for (const node of childElements(ctx.element)) {
    if (node.localName === 'accessPwd') {
      const key = child(node, 'key')
      attrs.accessPwd = key ? textOf(key) : textOf(node)
    } else if (node.localName === 'customAttr') {
      for (const c of childElements(node)) {
        const value = textOf(c)
        if (value === '') delete attrs.customAttr[c.localName]
        else attrs.customAttr[c.localName] = value
      }
    } else if (node.localName === 'ACL') {
      attrs.acl =
        node.getAttribute('mode') === 'delete'
          ? []
          : childElements(node)
              .filter((c) => c.localName === 'subKey' && c.getAttribute('key'))
              .map((c) => ({ user: c.getAttribute('key'), rights: textOf(c) }))
    } else {
      throw new VexmoError(`unknown attribute ${node.localName}`)
    }
  }
  announceFiles(ctx.world, owner, { changed: [path] })
  return ''
})

function unlock(ctx, owner, path, token) {
  const lock = liveLock(owner, path)
  if (!lock || !token || lock.token !== token) throw new VexmoError(NO_LOCK)
  storageOf(owner).locks.delete(path)
  announceFiles(ctx.world, owner, { changed: [path] })
  return ''
}

register('fileLock', (ctx) => {
  const { attrs, user, element } = ctx
  const { owner, path } = target(ctx, attrs.mode === 'testLock' ? 'l' : 'w')
  if (!isFile(owner, path)) throw noFile(attrs.fileName)
  if (attrs.mode === 'unlock') return unlock(ctx, owner, path, attrs.token)
  const lock = liveLock(owner, path)
  if (attrs.mode === 'testLock') {
    if (!lock) return ''
    const mine = lock.holder === user.name
    return el('fileLock', {
      id: ctx.id,
      owner: lock.owner,
      timeTill: compactUtc(lock.expires),
      token: mine ? lock.token : undefined,
    })
  }
  if (attrs.mode !== 'lock') throw new VexmoError(`unknown lock mode ${attrs.mode ?? ''}`)
  if (lock && !(attrs.token && attrs.token === lock.token)) throw new VexmoError(LOCKED)
  // a refresh of a lock that ran out (or never was) makes no new one
  if (!lock && attrs.token) throw new VexmoError(NO_LOCK)
  const till = parseCompact(attrs.timeTill)
  const expires = Number.isNaN(till) ? Date.now() + LOCK_SECONDS * 1000 : till
  if (expires <= Date.now()) throw new VexmoError('lock time is in the past')
  const owned = textOf(child(element, 'owner')) || lockOwner(user.name)
  const held = lock ?? { token: newToken(), holder: user.name, owner: owned }
  held.expires = expires
  storageOf(owner).locks.set(path, held)
  announceFiles(ctx.world, owner, { changed: [path] })
  return el('fileLock', {
    id: ctx.id,
    token: held.token,
    owner: held.owner,
    timeTill: compactUtc(expires),
  })
})

register('fileUnlock', (ctx) => {
  const { owner, path } = target(ctx, 'w')
  return unlock(ctx, owner, path, ctx.attrs.lockToken ?? ctx.attrs.token)
})

register('fileSubList', ({ id, user }) =>
  el(
    'fileSubList',
    { id },
    [...storageOf(user).subs].map((p) => el('fileSubscription', { fileName: p })).join(''),
  ),
)

register('fileSubUpdate', (ctx) => {
  const entry = childElements(ctx.element).find((c) => c.localName === 'fileSubscription')
  const name = ctx.attrs.fileName ?? entry?.getAttribute('fileName') ?? ''
  const add = ctx.attrs.subscription
    ? ctx.attrs.subscription === 'yes'
    : entry?.getAttribute('mode') !== 'remove'
  const subs = storageOf(ctx.user).subs
  if (!add) {
    if (!subs.delete(name)) throw new VexmoError(`not subscribed to ${name}`)
    return ''
  }
  if (!name.startsWith('~')) throw new VexmoError('only other users’ files can be subscribed')
  const { owner, path } = locate(ctx.world, ctx.user, name)
  if (owner === ctx.user) throw new VexmoError('only other users’ files can be subscribed')
  if (!exists(owner, path) || !rightsOn(owner, path, ctx.user).includes('l'))
    throw new VexmoError(DENIED)
  subs.add(name.replace(/\/+$/, ''))
  return ''
})

const SKIN = 'zelvo'

register('skinFileList', ({ id, attrs }) => {
  if ((attrs.skinName ?? SKIN) !== SKIN) throw new VexmoError(`unknown skin ${attrs.skinName}`)
  return el(
    'skinFileList',
    { id },
    [...TEMPLATES]
      .map(([name, bytes]) => el('file', { fileName: name, size: String(bytes.length) }))
      .join(''),
  )
})

register('skinFileRead', ({ id, attrs }) => {
  if ((attrs.skinName ?? SKIN) !== SKIN) throw new VexmoError(`unknown skin ${attrs.skinName}`)
  const bytes = TEMPLATES.get(attrs.fileName ?? '')
  if (!bytes) throw noFile(attrs.fileName)
  const inner =
    attrs.type === 'binary'
      ? el('base64', {}, bytes.toString('base64'))
      : esc(bytes.toString('utf8'))
  return el('skinFileRead', { id, fileName: attrs.fileName }, inner)
})
