// Groupware test server. Serves the protocol on HTTP, on HTTPS with a certificate for localhost and
// on HTTPS with a certificate for another host; tests steer it through the control port. All on
// 127.0.0.1. Prints one line "vexmo ready {json of the ports}" once every listener is up. With
// --seed demo, the demo's sample data (demo/seed.mjs) lies over the tests' seed, also after a reset.
//
//   node src/main.mjs --cert server.pem --key server.key --wrong-cert w.pem --wrong-key w.key
//                     [--http-port N --https-port N --wrong-port N --control-port N] [--seed demo]
import { readFileSync } from 'node:fs'
import http from 'node:http'
import https from 'node:https'
import { parseArgs } from 'node:util'
import { handleControl } from './control.mjs'
import { handleMailControl } from '../mail/index.mjs'
import { handleContactsControl } from '../contacts/index.mjs'
import { handleMovesControl } from '../moves/routes.mjs'
import { handleSearchControl } from '../search/index.mjs'
import { handleFilesControl } from '../files/index.mjs'
import { handleTasksControl } from '../tasks/index.mjs'
import { handleChatControl } from '../chat/control.mjs'
import { handleSettingsControl } from '../settings/index.mjs'
import { handleCalendarControl } from '../calendar/index.mjs'
import { handle } from './protocol.mjs'
import { World } from './world.mjs'
import { seedDemo } from '../demo/seed.mjs'

const { values } = parseArgs({
  options: {
    cert: { type: 'string' },
    key: { type: 'string' },
    'wrong-cert': { type: 'string' },
    'wrong-key': { type: 'string' },
    'http-port': { type: 'string', default: '0' },
    'https-port': { type: 'string', default: '0' },
    'wrong-port': { type: 'string', default: '0' },
    'control-port': { type: 'string', default: '0' },
    seed: { type: 'string', default: 'tests' },
  },
})

const seeds = { tests: null, demo: seedDemo }
if (!(values.seed in seeds)) {
  console.error(`vexmo failed to start: unknown seed ${values.seed}`)
  process.exit(1)
}
const world = new World(seeds[values.seed])

function protocolHandler(server) {
  return (req, res) => {
    handle(world, server, req, res).catch((err) => {
      console.error('[vexmo] request failed:', err)
      if (!res.headersSent) res.writeHead(500)
      res.end()
    })
  }
}

function listen(server, port) {
  return new Promise((resolve, reject) => {
    server.once('error', reject)
    server.listen(Number(port), '127.0.0.1', () => resolve(server.address().port))
  })
}

const servers = []
const ports = {}
async function start() {
  const plain = http.createServer(protocolHandler('http'))
  servers.push(plain)
  ports.http = await listen(plain, values['http-port'])
  if (values.cert && values.key) {
    const tls = https.createServer(
      { cert: readFileSync(values.cert), key: readFileSync(values.key) },
      protocolHandler('https'),
    )
    servers.push(tls)
    ports.https = await listen(tls, values['https-port'])
  }
  if (values['wrong-cert'] && values['wrong-key']) {
    const wrong = https.createServer(
      { cert: readFileSync(values['wrong-cert']), key: readFileSync(values['wrong-key']) },
      protocolHandler('wrong'),
    )
    servers.push(wrong)
    ports.wrong = await listen(wrong, values['wrong-port'])
  }
  const control = http.createServer((req, res) => {
    handleMovesControl(world, req, res)
      .then((done) => done || handleMailControl(world, req, res))
      .then((done) => done || handleContactsControl(world, req, res))
      .then((done) => done || handleSearchControl(world, req, res))
      .then((done) => done || handleFilesControl(world, req, res))
      .then((done) => done || handleTasksControl(world, req, res))
      .then((done) => done || handleChatControl(world, req, res))
      .then((done) => done || handleSettingsControl(world, req, res))
      .then((done) => done || handleCalendarControl(world, req, res))
      .then((done) => done || handleControl(world, req, res))
      .catch((err) => {
        res.writeHead(500)
        res.end(String(err))
      })
  })
  servers.push(control)
  ports.control = await listen(control, values['control-port'])
  for (const s of servers) s.keepAliveTimeout = 90000
  console.log(`vexmo ready ${JSON.stringify(ports)}`)
}

function stop() {
  for (const session of world.sessions.values()) session.end(404)
  for (const s of servers) {
    s.closeAllConnections?.()
    s.close()
  }
  setTimeout(() => process.exit(0), 200).unref()
}
process.on('SIGTERM', stop)
process.on('SIGINT', stop)

start().catch((err) => {
  console.error(`vexmo failed to start: ${err.message}`)
  process.exit(1)
})
