// Starts the program (a test build, whose control channel the demo uses; the product itself has no
// demo mode) and, on its first page load, adds the demo's IMAP account through the program's own
// command (imap_add_account, as the page's account form does) and fills the sign-in form's server
// and user the way a remembered login would, then reloads the page so that both show. What the
// program writes on its standard output and error also goes to OUTPUT_LOG. Ends the program when
// this script is ended, and ends as the program did: its exit code, or 128 + the signal's number.
//
//   node drive.mjs PROGRAM SERVER_URL USER OUTPUT_LOG [ACCOUNT_FILE]
//
// ACCOUNT_FILE holds the account's settings as JSON (the page's account form's fields).
import { spawn } from 'node:child_process'
import { createWriteStream, readFileSync } from 'node:fs'
import { constants } from 'node:os'
import { createInterface } from 'node:readline'

const [program, server, user, outputLog, accountFile] = process.argv.slice(2)
if (!program || !server || !user || !outputLog) {
  console.error('usage: drive.mjs PROGRAM SERVER_URL USER OUTPUT_LOG [ACCOUNT_FILE]')
  process.exit(2)
}
const account = accountFile ? JSON.parse(readFileSync(accountFile, 'utf8')) : null

const output = createWriteStream(outputLog, { flags: 'a' })
const child = spawn(program, [], {
  stdio: ['ignore', 'pipe', 'pipe', 'pipe'],
  env: { ...process.env, ZELVO_TEST_CONTROL_FD: '3' },
})
child.stdout.on('data', (chunk) => {
  process.stdout.write(chunk)
  output.write(chunk)
})
child.stderr.on('data', (chunk) => {
  process.stderr.write(chunk)
  output.write(chunk)
})

const channel = child.stdio[3]
let prepared = false
const addAccount = account
  ? `const added = await window.__OSTRANE_INTERNALS__.invoke('imap_add_account', { config: ${JSON.stringify(account)} })
  .then(() => null, (error) => String(error?.message ?? error));
if (added) console.error('the demo IMAP account was not added: ' + added);`
  : ''
const script = `${addAccount}
localStorage.setItem('vexmo_server', ${JSON.stringify(server)});
localStorage.setItem('zelvo-desktop-credentials', JSON.stringify(${JSON.stringify({ server, username: user })}));
location.reload();
return null;`

createInterface({ input: channel }).on('line', (line) => {
  let message
  try {
    message = JSON.parse(line)
  } catch {
    return
  }
  if (message.event === 'loaded' && message.window === 'main' && !prepared) {
    prepared = true
    channel.write(`${JSON.stringify({ id: 1, op: 'eval', window: 'main', js: script })}\n`)
  } else if (message.id === 1 && message.ok === false) {
    console.error(`drive.mjs: preparing the page failed: ${message.error}`)
  }
})

const stop = () => child.kill('SIGTERM')
process.on('SIGTERM', stop)
process.on('SIGINT', stop)
child.on('error', (error) => {
  console.error(`drive.mjs: ${program}: ${error.message}`)
  process.exit(127)
})
child.on('exit', (code, signal) => {
  const status = code ?? 128 + (constants.signals[signal] ?? 0)
  output.end(() => process.exit(status))
})
