// The helper program "filesindex": `fetchFilesIndex` compares the paths and modification times
// the page knows with the storage and reports the change set as one `reportSearchResult` event
// of type "filesIndexData". A change set larger than the inline limit is written to the user's
// "private/" storage and named by `addedFile`.
import { el, esc } from '../src/xml.mjs'
import { allPaths } from './filesDb.mjs'
import { fileRow } from './rows.mjs'
import { putFile } from './storage.mjs'

// Settings of the files side that a world reset drops: keyed by the world's user map.
const settings = new WeakMap()
export function filesSettings(world) {
  let s = settings.get(world.users)
  if (!s) {
    s = {
      inlineLimit: 64 * 1024,
      gateway: true,
      officeSilent: false,
      bridgeTokens: new Map(),
      officeOpens: [],
      officeMessages: [],
    }
    settings.set(world.users, s)
  }
  return s
}

function event(task, eventName, payload) {
  task.session.push(
    el('taskEvent', { taskRef: task.ref, eventName }, esc(JSON.stringify(payload ?? null))),
  )
}

/** The change set for what the page knows: rows added or changed, paths deleted. */
export function changeSet(owner, knownPaths, knownMtimes) {
  const known = new Map(knownPaths.map((p, i) => [p, knownMtimes[i] ?? '']))
  const added = []
  const present = new Set()
  for (const path of allPaths(owner)) {
    present.add(path)
    const row = fileRow(owner, path)
    if (known.get(path) !== row.date_modified || !known.has(path)) added.push(row)
  }
  const deleted = [...known.keys()].filter((p) => !present.has(p))
  return { added, deleted }
}

const split = (text) => (text ? String(text).split('|') : [])

export const filesIndexProgram = {
  start(task, param) {
    if (param?.command === 'ping') return event(task, 'pong', { ok: true })
    if (param?.command !== 'fetchFilesIndex') {
      return event(task, 'reportSearchResult', {
        type: 'filesIndexData',
        error: `unknown command ${param?.command ?? ''}`,
      })
    }
    const owner = task.session.user
    const paths = split(param.knownPaths)
    // one known entry without a time is sent as the empty text: it still counts as one time
    const mtimes = paths.length > 0 ? String(param.knownMtimes ?? '').split('|') : []
    if (paths.length !== mtimes.length) {
      return event(task, 'reportSearchResult', {
        type: 'filesIndexData',
        error: 'knownPaths and knownMtimes differ in length',
      })
    }
    const set = changeSet(owner, paths, mtimes)
    const text = JSON.stringify(set)
    let data = { ...set, addedCount: set.added.length, deletedCount: set.deleted.length }
    if (Buffer.byteLength(text) > filesSettings(task.world).inlineLimit) {
      const addedFile = `index/files-changes-${task.ref}.json`
      putFile(owner, `private/${addedFile}`, Buffer.from(text, 'utf8'))
      data = { addedFile, addedCount: set.added.length, deletedCount: set.deleted.length }
    }
    return event(task, 'reportSearchResult', {
      type: 'filesIndexData',
      data: JSON.stringify(data),
    })
  },
}
