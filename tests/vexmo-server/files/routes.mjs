// The files side's HTTP paths: the session's UPLOAD area, DOWNLOAD (to save) and PRIVATE (to
// show) addresses of the storage (another user's files by "~owner/…" as their access rights allow), the files index
// download, public links ("/~owner/…", the protected form with "pwd/<password>/", and a linked
// folder's page "filebrowser.wzqk?subDir=…") and the gateway
// helper's health, viewer and upload addresses.
import { el, esc } from '../src/xml.mjs'
import { VexmoError } from '../src/ops/registry.mjs'
import { announceFiles } from './hub.mjs'
import { buildFilesDb } from './filesDb.mjs'
import { filesSettings } from './indexTask.mjs'
import {
  children,
  isDir,
  isFile,
  locate,
  nameOf,
  parentOf,
  putFile,
  rightsOn,
  storageOf,
} from './storage.mjs'

const TYPES = {
  txt: 'text/plain; charset=utf-8',
  csv: 'text/csv; charset=utf-8',
  html: 'text/html; charset=utf-8',
  pdf: 'application/pdf',
  png: 'image/png',
  json: 'application/json',
}
const typeOf = (path) =>
  TYPES[path.slice(path.lastIndexOf('.') + 1).toLowerCase()] ?? 'application/octet-stream'

const answer = (status, body, type = 'text/plain; charset=utf-8') => ({ status, body, type })

/** "UPLOAD/…", "DOWNLOAD/…" and "PRIVATE/…" of a session; null for other paths. */
export function sessionFilesRoute(world, session, rest, method, bytes) {
  const m = /^(UPLOAD|DOWNLOAD|PRIVATE)\/?(.*)$/.exec(rest)
  if (!m) return null
  if (m[1] === 'UPLOAD') {
    if (method !== 'POST') return answer(405, '')
    const uploadId = m[2] || `u${world.uploads.size + 1}`
    world.uploads.set(uploadId, { session: session.id, bytes })
    return answer(
      200,
      el('VEXMO', {}, el('upload', { uploadID: uploadId, size: String(bytes.length) })),
      'text/xml; charset=utf-8',
    )
  }
  if (method !== 'GET') return answer(405, '')
  const path = m[2].split('/').map(decodeURIComponent).join('/')
  if (m[1] === 'DOWNLOAD' && path === 'private/index/files.db')
    return answer(200, buildFilesDb(session.user), 'application/octet-stream')
  let hit
  try {
    hit = locate(world, session.user, path)
  } catch {
    return answer(404, 'not found')
  }
  if (!rightsOn(hit.owner, hit.path, session.user).includes('r'))
    return answer(403, 'access denied')
  const content = hit.owner.files.get(hit.path)
  if (content === undefined) return answer(404, 'not found')
  // DOWNLOAD saves the file, PRIVATE shows it (the files view's preview)
  const disposition = m[1] === 'DOWNLOAD' ? 'attachment' : 'inline'
  return {
    ...answer(200, content, typeOf(hit.path)),
    headers: {
      'Content-Disposition': `${disposition}; filename*=UTF-8''${encodeURIComponent(nameOf(hit.path))}`,
    },
  }
}

/** Whether a path or one of its folders carries the access password. */
function opens(owner, path, password) {
  const attrs = storageOf(owner).attrs
  for (let p = path; ; p = parentOf(p)) {
    const pwd = attrs.get(p)?.accessPwd
    if (pwd && (password === null || pwd === password)) return true
    if (p === '') return false
  }
}

function publicFile(world, user, path, password) {
  const owner = world.users.get(user)
  if (!owner || !isFile(owner, path)) return answer(404, 'not found')
  if (!opens(owner, path, password)) return answer(403, 'access denied')
  return answer(200, owner.files.get(path), typeOf(path))
}

/** "filebrowser.wzqk?subDir=~owner/protected/<folders>/pwd/<password>/<folder>": the files of a
 * linked folder below "private/" as a page of links. */
function folderPage(world, subDir) {
  const m = /^~([^/]+)\/protected\/(?:(.*)\/)?pwd\/([^/]+)\/([^/]+)\/?$/.exec(subDir)
  if (!m) return answer(404, 'not found')
  const owner = world.users.get(m[1])
  const folders = m[2] ? `${m[2]}/` : ''
  const folder = `private/${folders}${m[4]}`
  if (!owner || !isDir(owner, folder)) return answer(404, 'not found')
  if (!opens(owner, folder, m[3])) return answer(403, 'access denied')
  const links = children(owner, folder)
    .filter((c) => !c.directory && c.name !== 'allow_index')
    .map((c) => {
      const href = `/~${m[1]}/protected/${folders}${m[4]}/pwd/${m[3]}/${c.name}`
        .split('/')
        .map(encodeURIComponent)
        .join('/')
      return `<li><a href="${esc(href)}">${esc(c.name)}</a></li>`
    })
    .join('')
  return answer(
    200,
    `<!doctype html><html><head><meta charset="utf-8"><title>${esc(m[4])}</title></head>` +
      `<body><h1>${esc(m[4])}</h1><ul>${links}</ul></body></html>`,
    'text/html; charset=utf-8',
  )
}

/** The public paths (no session); null for others. `body` is the request's bytes. */
export function publicRoute(world, url, method, body) {
  const s = filesSettings(world)
  const path = url.pathname.split('/').map(decodeURIComponent).join('/')
  const gateway = /^\/sys\/zelvogw\.wzqk\/(health|view|upload)(?:\/(.*))?$/.exec(path)
  if (gateway) {
    if (!s.gateway) return answer(404, 'not found')
    if (gateway[1] === 'health') return answer(200, 'zelvo-gateway-helper 1.0 ok')
    const m = /^~([^/]+)\/(.*)\/pwd\/([^/]+)\/?$/.exec(gateway[2] ?? '')
    if (!m) return answer(404, 'not found')
    const owner = world.users.get(m[1])
    if (!owner) return answer(404, 'not found')
    if (gateway[1] === 'view') return publicFile(world, m[1], m[2], m[3])
    const enabled = storageOf(owner).attrs.get(m[2])?.customAttr?.uploadEnabled === '1'
    if (!enabled || !opens(owner, m[2], m[3]) || !isDir(owner, m[2]))
      return answer(403, 'access denied')
    if (method !== 'POST') return answer(200, 'upload here', 'text/html; charset=utf-8')
    const name = (url.searchParams.get('name') ?? '').replace(/[/\\]/g, '_')
    if (!name) return answer(400, 'name missing')
    const target = `${m[2]}/${name}`
    try {
      if (isFile(owner, target)) throw new VexmoError('file already exists')
      putFile(owner, target, body)
    } catch (err) {
      return answer(409, err.message)
    }
    announceFiles(world, owner, { changed: [target] })
    return answer(200, 'stored')
  }
  if (url.pathname === '/filebrowser.wzqk' && method === 'GET')
    return folderPage(world, url.searchParams.get('subDir') ?? '')
  const prot = /^\/~([^/]+)\/protected\/(?:(.*)\/)?pwd\/([^/]+)\/([^/]+)$/.exec(path)
  if (prot) {
    const folders = prot[2] ? `${prot[2]}/` : ''
    return publicFile(world, prot[1], `private/${folders}${prot[4]}`, prot[3])
  }
  const plain = /^\/~([^/]+)\/(.+)$/.exec(path)
  if (plain && method === 'GET') return publicFile(world, plain[1], plain[2], null)
  return null
}
