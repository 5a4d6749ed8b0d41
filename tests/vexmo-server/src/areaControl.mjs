// The control routes of one area, "/control/<area>/<name>": GET runs `queries[name](world, url)`,
// POST runs `commands[name](world, body)`; each answers JSON, an unknown name 404, a thrown error
// 400 with its text.
import { readJson } from './readJson.mjs'

/** The handler of the area's routes: answers false for other paths, else true once it replied. */
export function areaControl(area, commands, queries = {}) {
  const path = new RegExp(`^/control/${area}/(.+)$`)
  return async (world, req, res) => {
    const url = new URL(req.url, 'http://localhost')
    const m = path.exec(url.pathname)
    if (!m) return false
    const send = (status, value) => {
      res.writeHead(status, { 'Content-Type': 'application/json' })
      res.end(JSON.stringify(value))
    }
    const name = m[1]
    try {
      if (req.method === 'GET' && Object.hasOwn(queries, name)) send(200, queries[name](world, url))
      else if (req.method === 'POST' && Object.hasOwn(commands, name))
        send(200, commands[name](world, await readJson(req)))
      else send(404, { error: `unknown control ${req.method} ${area}/${name}` })
    } catch (err) {
      send(400, { error: err.message })
    }
    return true
  }
}
