// The search side of the test server: the account's mail index file, the multi-mailbox search
// task, and the control commands that choose their behaviour.
import { programs } from '../src/ops/tasks.mjs'
import { buildMailDb } from './mailDb.mjs'
import { searchSettings } from './settings.mjs'
import { multiMailboxSearch } from './task.mjs'
import { readJson } from '../src/readJson.mjs'

programs.set('multimailboxsearch', multiMailboxSearch)

/** The bytes of "<session>/DOWNLOAD/private/index/mail.db", or null for other paths. */
export function mailIndexFile(world, session, rest) {
  if (rest !== 'DOWNLOAD/private/index/mail.db') return null
  return buildMailDb(world, session.user)
}

const LAYOUTS = new Set(['current', 'positional', 'old'])

/** "/control/search/settings": GET answers them, POST changes the given keys; false for other
 * paths. */
export async function handleSearchControl(world, req, res) {
  const url = new URL(req.url, 'http://localhost')
  if (url.pathname !== '/control/search/settings') return false
  const send = (status, value) => {
    res.writeHead(status, { 'Content-Type': 'application/json' })
    res.end(JSON.stringify(value))
  }
  const settings = searchSettings(world)
  if (req.method === 'POST') {
    const change = await readJson(req)
    if (change.layout !== undefined && !LAYOUTS.has(change.layout)) {
      send(400, { error: `unknown layout ${change.layout}` })
      return true
    }
    for (const key of Object.keys(settings))
      if (change[key] !== undefined) settings[key] = change[key]
  }
  send(200, settings)
  return true
}
