// The files area of the notification hub: "files/sync-request" answers with `filesAdded` rows of
// the folder that the page does not know and `filesSyncComplete`; changes made through the
// protocol are pushed as `filesChanged` and `filesRemoved` to the owner's registered sessions.
import { fileRow } from './rows.mjs'
import { children, isDir, locate } from './storage.mjs'

function pushEvent(session, kind, payload) {
  const seq = session.hub.nextSeq
  session.hub.nextSeq += 1
  session.hub.events.push({ seq, kind, payload })
}

/** A row as the hub sends it: the index row with `is_directory` and `size` as numbers. */
function hubRow(owner, path) {
  const row = fileRow(owner, path)
  return { ...row, is_directory: row.is_directory === '1' ? 1 : 0, size: Number(row.size) }
}

/** The page's absolute form of a stored path. */
export const absolute = (path) => (path.startsWith('/') || path.startsWith('~') ? path : `/${path}`)

/** Tells the owner's registered sessions about changed and removed paths. */
export function announceFiles(world, owner, { changed = [], removed = [] }) {
  for (const session of world.target({ user: owner.name })) {
    if (!session.hub.registered) continue
    if (changed.length)
      pushEvent(session, 'filesChanged', {
        upserts: changed.map((p) => hubRow(owner, p)),
        deletes: [],
      })
    if (removed.length) pushEvent(session, 'filesRemoved', { paths: removed.map(absolute) })
    session.push('<sessionDataModified/>')
  }
}

/** "files/sync-request" {account, sessionId, folderPath, knownPaths}; null for other operations. */
export function filesHub(world, session, operation, request) {
  if (operation !== 'files/sync-request') return null
  let owner
  let folder
  try {
    ;({ owner, path: folder } = locate(world, session.user, request.folderPath ?? '/'))
  } catch (err) {
    return { ok: false, error: err.message }
  }
  if (owner !== session.user) return { ok: false, error: 'access denied' }
  if (!isDir(owner, folder)) return { ok: false, error: 'unknown folder' }
  const known = new Set((request.knownPaths ?? []).map(String))
  const here = children(owner, folder).map((c) => c.path)
  const rows = here.filter((p) => !known.has(absolute(p))).map((p) => hubRow(owner, p))
  const inFolder = (p) => {
    const rel = p.replace(/^\//, '')
    const parent = rel.includes('/') ? rel.slice(0, rel.lastIndexOf('/')) : ''
    return parent === folder
  }
  const present = new Set(here.map(absolute))
  const stale = [...known].filter((p) => !p.startsWith('~') && inFolder(p) && !present.has(p))
  if (rows.length) pushEvent(session, 'filesAdded', { rows, folderPath: absolute(folder) })
  pushEvent(session, 'filesSyncComplete', {
    folderPath: absolute(folder),
    pathsSent: rows.length,
    staleClientPaths: stale,
  })
  session.push('<sessionDataModified/>')
  return { ok: true, pathsSent: rows.length, stale: stale.length }
}
