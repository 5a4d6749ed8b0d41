// Starts the program (a test build, whose control channel the demo uses; the product itself has no
// demo mode) and, on its first page load, fills the sign-in form's server and user the way a
// remembered login would, then reloads the page. Ends the program when this script is ended.
//
//   node drive.mjs PROGRAM SERVER_URL USER
import { spawn } from 'node:child_process'
import { createInterface } from 'node:readline'

const [program, server, user] = process.argv.slice(2)
if (!program || !server || !user) {
  console.error('usage: drive.mjs PROGRAM SERVER_URL USER')
  process.exit(2)
}

const child = spawn(program, [], {
  stdio: ['ignore', 'inherit', 'inherit', 'pipe'],
  env: { ...process.env, ZELVO_TEST_CONTROL_FD: '3' },
})
const channel = child.stdio[3]
let prefilled = false
const script = `localStorage.setItem('vexmo_server', ${JSON.stringify(server)});
localStorage.setItem('zelvo-desktop-credentials', JSON.stringify(${JSON.stringify({ server, username: user })}));
location.reload(); true`

createInterface({ input: channel }).on('line', (line) => {
  let message
  try {
    message = JSON.parse(line)
  } catch {
    return
  }
  if (message.event === 'loaded' && message.window === 'main' && !prefilled) {
    prefilled = true
    channel.write(`${JSON.stringify({ id: 1, op: 'eval', window: 'main', js: script })}\n`)
  }
})

const stop = () => child.kill('SIGTERM')
process.on('SIGTERM', stop)
process.on('SIGINT', stop)
child.on('exit', (code, signal) => process.exit(code ?? (signal ? 0 : 1)))
